# What every Linux cross build of murv shares; each processor's own toolchain
# file (cmake/toolchain-linux-<processor>.cmake) names its GNU target triplet
# in MURV_CROSS_TRIPLET, its qemu-user program in MURV_CROSS_QEMU and its
# processor, then includes this file. On Debian the compilers come from the
# packages g++-<triplet>, the emulators from qemu-user-static.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${MURV_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MURV_CROSS_TRIPLET}-g++)

# Headers and libraries come from the target's tree only; programs run
# during the build (groff, gzip, the emulator) are the build machine's own.
set(MURV_CROSS_SYSROOT /usr/${MURV_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${MURV_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's programs run under qemu's user-mode emulator, with the
# target's dynamic loader and libraries taken from its tree (-L): ctest runs
# every test program through it, and the tests start murv and murv-explain
# through it as well, so no binfmt_misc registration is needed.
find_program(MURV_CROSS_QEMU_PROGRAM ${MURV_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MURV_CROSS_QEMU_PROGRAM} -L ${MURV_CROSS_SYSROOT})
