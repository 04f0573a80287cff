# murv_merge(<output> LIBRARY <library> INPUT <input>)
#
# Adds the custom command that writes <output> with murv from <library> and
# <input>. Relative paths mean what they mean elsewhere in CMake: <library>
# and <input> below the current source directory, <output> below the current
# binary directory. The command reruns when the library, the input or murv
# itself changes. murv's messages are kept aside and shown only when it
# fails; a failed run removes <output>, so the build never takes a failed
# merge for an up-to-date one. Like any custom command's output, <output> is
# made by the first target of this directory that uses it: list it among a
# target's sources (add_executable(prog ${CMAKE_CURRENT_BINARY_DIR}/prog.c))
# or in add_custom_target(... DEPENDS <output>).
#
# Defined both by murv's own CMakeLists.txt (murv added with add_subdirectory
# or FetchContent) and by the installed murvConfig.cmake (find_package).
function(murv_merge output)
  cmake_parse_arguments(PARSE_ARGV 1 merge "" "LIBRARY;INPUT" "")
  if(merge_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "murv_merge(${output}): unknown arguments: ${merge_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required IN ITEMS LIBRARY INPUT)
    if(NOT merge_${required})
      message(FATAL_ERROR "murv_merge(${output}): ${required} <file> is missing")
    endif()
  endforeach()
  if(NOT TARGET murv::murv)
    message(FATAL_ERROR "murv_merge(${output}): there is no murv::murv target")
  endif()

  cmake_path(ABSOLUTE_PATH merge_LIBRARY BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH merge_INPUT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  set(step "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/murv_merge_step.cmake")
  cmake_path(RELATIVE_PATH output BASE_DIRECTORY "${CMAKE_BINARY_DIR}" OUTPUT_VARIABLE shown_output)

  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DMURV=$<TARGET_FILE:murv::murv>" "-DLIBRARY=${merge_LIBRARY}"
            "-DINPUT=${merge_INPUT}" "-DOUTPUT=${output}" -P "${step}"
    DEPENDS "${merge_LIBRARY}" "${merge_INPUT}" murv::murv "$<TARGET_FILE:murv::murv>" "${step}"
    COMMENT "murv: ${shown_output}"
    VERBATIM)
endfunction()
