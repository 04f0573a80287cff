# The Windows package: `cpack -G ZIP` in the build tree gives
# murv-<version>-win64.zip, whose folder of the same name holds every
# program of murv_add_program(), every manual page of MURV_MANUAL_PAGES
# rendered as text (murv.txt, murv-explain.txt, murv.5.txt), a README for
# Windows users (cmake/windows/README.txt.in: what the folder holds and how
# to run it, in Windows' own terms and line ends), the licence and the
# examples that the README runs.

find_program(MURV_GROFF groff)
mark_as_advanced(MURV_GROFF)
if(NOT MURV_GROFF)
  message(FATAL_ERROR "The Windows package holds the manual pages as text, rendered by groff: install groff-base")
endif()
set(MURV_MANUAL_TEXTS "")
foreach(page IN LISTS MURV_MANUAL_PAGES)
  cmake_path(GET page FILENAME page_name)
  cmake_path(GET page STEM LAST_ONLY page_stem)
  cmake_path(GET page EXTENSION LAST_ONLY page_extension)
  # The page as the Linux install has it (cmake/manual_pages.cmake).
  murv_installed_manual_page(${PROJECT_SOURCE_DIR}/${page} ${PROJECT_BINARY_DIR}/man/${page_name})
  # A program's page is <program>.txt; a page of another section keeps its
  # section in the name (murv.5.txt, the library format, beside murv.txt).
  if(page_extension STREQUAL ".1")
    set(text ${PROJECT_BINARY_DIR}/${page_stem}.txt)
  else()
    set(text ${PROJECT_BINARY_DIR}/${page_name}.txt)
  endif()
  add_custom_command(
    OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${MURV_GROFF} -DPAGE=${PROJECT_BINARY_DIR}/man/${page_name} -DTEXT=${text}
            -P ${PROJECT_SOURCE_DIR}/cmake/render_manual_text.cmake
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page_name} ${PROJECT_SOURCE_DIR}/cmake/render_manual_text.cmake
    COMMENT "Rendering ${page_name} as text"
    VERBATIM)
  list(APPEND MURV_MANUAL_TEXTS ${text})
endforeach()
add_custom_target(murv_manual_texts ALL DEPENDS ${MURV_MANUAL_TEXTS})

# The source tree's README.md is for building murv on Linux; the ZIP's own
# README names only what the ZIP holds.
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)

get_property(murv_programs GLOBAL PROPERTY MURV_PROGRAMS)
install(TARGETS ${murv_programs} RUNTIME DESTINATION .)
install(FILES ${MURV_MANUAL_TEXTS} ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/mathlib.murv ${PROJECT_SOURCE_DIR}/examples/program.c
        DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME murv)
set(CPACK_PACKAGE_VENDOR "the murv authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "build one text file from a program text and a function library")
set(CPACK_STRIP_FILES ON)
include(CPack)
