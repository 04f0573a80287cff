# Cross-compiles murv for 64-bit Arm (aarch64) Linux; the tests run under
# qemu-aarch64. Debian packages: g++-aarch64-linux-gnu, qemu-user-static.
#   cmake -S . -B build-aarch64 --toolchain cmake/toolchain-linux-aarch64.cmake
# or the linux-aarch64 preset.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(MURV_CROSS_TRIPLET aarch64-linux-gnu)
set(MURV_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
