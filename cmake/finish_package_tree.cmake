# Run by CPack between staging the files and building the package: gives the
# staged tree the shape Debian installs files in, as dh_strip and
# dh_compress would.
# - Manual pages and the changelog are compressed with gzip -9n (no name,
#   no time stamp: the same file always gives the same bytes).
# - Programs lose the .comment and .note sections, which only name the
#   compilers; CPack's own stripping keeps them.
# `cmake --install` keeps plain pages and unstripped programs.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")

file(GLOB_RECURSE staged_files LIST_DIRECTORIES false "${staged}/*")
set(manual_pages ${staged_files})
list(FILTER manual_pages INCLUDE REGEX "/man/man[1-9]/[^/]+\\.[1-9]$")
if(NOT manual_pages)
  message(FATAL_ERROR "no manual page staged under ${staged}")
endif()
set(changelogs ${staged_files})
list(FILTER changelogs INCLUDE REGEX "/doc/[^/]+/changelog$")
foreach(file IN LISTS manual_pages changelogs)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endforeach()

if(CPACK_MURV_STRIP)
  set(programs ${staged_files})
  list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
  foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_MURV_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${CPACK_MURV_STRIP} could not strip ${program}")
    endif()
  endforeach()
endif()
