# Read by cpack for every package it makes (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_MAINTAINER STREQUAL CPACK_MURV_PLACEHOLDER_MAINTAINER)
  message(WARNING "The package names the placeholder maintainer \"${CPACK_DEBIAN_PACKAGE_MAINTAINER}\". "
    "Configure with -DMURV_PACKAGE_MAINTAINER=\"Your Name <you@example.org>\" before passing the package on.")
endif()

# Two runs of cpack on one build give the same bytes: CPack stamps every
# file of the package, and the package's members, with SOURCE_DATE_EPOCH
# when it is set, as reproducible-build tools set it, and with the time of
# the run otherwise. Unset, it is taken from the sources: the time of their
# last commit, or, where they have no git history of their own (a source
# archive), the date of the changelog's latest entry.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(murv_source_epoch "${CPACK_MURV_CHANGELOG_EPOCH}")
  find_program(MURV_GIT git)
  if(MURV_GIT)
    execute_process(COMMAND "${MURV_GIT}" -C "${CPACK_MURV_SOURCE_DIR}" rev-parse --show-toplevel
      OUTPUT_VARIABLE murv_git_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE murv_git_failed)
    # Only a history of the sources themselves: an archive unpacked inside
    # another project's checkout would otherwise take that project's.
    if(NOT murv_git_failed)
      file(REAL_PATH "${murv_git_top}" murv_git_top)
      file(REAL_PATH "${CPACK_MURV_SOURCE_DIR}" murv_sources)
      if(murv_git_top STREQUAL murv_sources)
        execute_process(COMMAND "${MURV_GIT}" -C "${CPACK_MURV_SOURCE_DIR}" log -1 --format=%ct
          OUTPUT_VARIABLE murv_commit_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(murv_commit_epoch MATCHES "^[0-9]+$")
          set(murv_source_epoch "${murv_commit_epoch}")
        endif()
      endif()
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${murv_source_epoch}")
endif()
