# The Windows package: `cpack -G ZIP` in the build tree gives
# murv-<version>-win64.zip, whose folder of the same name holds the
# programs, the manual page as text (murv.txt), the README, the licence and
# the examples that the README runs.

# The programs the package holds; each must be a target of this build.
set(MURV_WINDOWS_PROGRAMS murv)

find_program(MURV_GROFF groff)
mark_as_advanced(MURV_GROFF)
if(NOT MURV_GROFF)
  message(FATAL_ERROR "The Windows package holds the manual page as text, rendered by groff: install groff-base")
endif()
set(MURV_MANUAL_TEXT ${PROJECT_BINARY_DIR}/murv.txt)
add_custom_command(
  OUTPUT ${MURV_MANUAL_TEXT}
  COMMAND ${CMAKE_COMMAND} -DGROFF=${MURV_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/docs/murv.1 -DTEXT=${MURV_MANUAL_TEXT}
          -P ${PROJECT_SOURCE_DIR}/cmake/render_manual_text.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/murv.1 ${PROJECT_SOURCE_DIR}/cmake/render_manual_text.cmake
  COMMENT "Rendering the manual page as text"
  VERBATIM)
add_custom_target(murv_manual_text ALL DEPENDS ${MURV_MANUAL_TEXT})

install(TARGETS ${MURV_WINDOWS_PROGRAMS} RUNTIME DESTINATION .)
install(FILES ${MURV_MANUAL_TEXT} ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/examples/mathlib.murv ${PROJECT_SOURCE_DIR}/examples/program.c
        DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME murv)
set(CPACK_PACKAGE_VENDOR "the murv authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "build one text file from a program text and a function library")
set(CPACK_STRIP_FILES ON)
include(CPack)
