# Cross-compiles murv for 64-bit IBM Z (s390x, big-endian) Linux; the tests
# run under qemu-s390x. Debian packages: g++-s390x-linux-gnu, qemu-user-static.
#   cmake -S . -B build-s390x --toolchain cmake/toolchain-linux-s390x.cmake
# or the linux-s390x preset.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(MURV_CROSS_TRIPLET s390x-linux-gnu)
set(MURV_CROSS_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
