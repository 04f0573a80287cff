# Cross-compiles murv for 32-bit x86 (i686) Linux, where a size_t, a long and
# a pointer are 32 bits wide; the tests run under qemu-i386. Debian packages:
# g++-i686-linux-gnu, qemu-user-static.
#   cmake -S . -B build-i686 --toolchain cmake/toolchain-linux-i686.cmake
# or the linux-i686 preset.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MURV_CROSS_TRIPLET i686-linux-gnu)
set(MURV_CROSS_QEMU qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)

# Linked statically: under qemu-i386 (Debian 12's qemu 7.2) the child of a
# dynamically linked 32-bit program hangs or crashes right after fork, and
# the tests fork to start murv. A static link is not position-independent,
# whatever the hardening asks for; the program runs the same.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
