# The hardening Debian builds its packages with: what
# `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` gives on
# Debian 12, for GCC and Clang. Included by murv's CMakeLists.txt; applies to
# every target of murv's directory and below, not to a project that adds
# murv with add_subdirectory.
#   - position-independent executables (PIE)
#   - stack protector on every function with arrays or address-taken locals
#   - the checked (_chk) variants of the C library's string and I/O routines
#   - printf-style format checks
#   - relocations resolved at start-up, then the GOT made read-only
option(MURV_HARDENING "Build with Debian's hardening flags (PIE, stack protector, fortified functions, full RELRO)" ON)
if(NOT MURV_HARDENING OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# The checked routines need optimisation (glibc warns without it); -U first
# because some compilers define _FORTIFY_SOURCE themselves, at another level.
add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
if(UNIX AND NOT APPLE)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
