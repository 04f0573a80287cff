# Cross-compiles murv for 64-bit Windows with MinGW-w64 (on Debian, the
# package g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows --toolchain cmake/toolchain-mingw-w64-x86_64.cmake
# or the `windows` preset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MURV_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MURV_MINGW_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${MURV_MINGW_TARGET}-g++)
set(CMAKE_RC_COMPILER ${MURV_MINGW_TARGET}-windres)

# Headers and libraries come from the MinGW tree only; programs run during
# the build (groff, gzip) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${MURV_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
