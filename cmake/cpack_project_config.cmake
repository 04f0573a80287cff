# Read by cpack for every package it makes (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_MAINTAINER STREQUAL CPACK_MURV_PLACEHOLDER_MAINTAINER)
  message(WARNING "The package names the placeholder maintainer \"${CPACK_DEBIAN_PACKAGE_MAINTAINER}\". "
    "Configure with -DMURV_PACKAGE_MAINTAINER=\"Your Name <you@example.org>\" before passing the package on.")
endif()
