# murv_merge(<output> LIBRARY <library> INPUT <input> [EXPLAIN [WARNINGS_AS_ERRORS]])
#
# Adds the custom command that writes <output> with murv from <library> and
# <input>. Relative paths mean what they mean elsewhere in CMake: <library>
# and <input> below the current source directory, <output> below the current
# binary directory. The command reruns when the library, the input or murv
# itself changes. murv's messages are kept aside and shown only when it
# fails. murv writes a hidden temporary file beside <output>
# (.<name>.murv-tmp), which replaces <output> only when murv succeeds: a
# failed run leaves <output> as it was (none, or the last good one) and
# deletes nothing but its temporary file, and since <output> is then still
# older than what changed, the next build runs murv again. A step killed
# midway (Ctrl-C) leaves the temporary file, which the next run replaces
# and `clean` removes. A hidden lock beside it (.<name>.murv-lock) makes two
# builds of one output at once take turns, so the output is whole. An
# <output> that names <library> or <input>, symbolic links followed (an
# in-source build of murv_merge(main.c ... INPUT main.c)), is refused when
# the project is configured, and again by the build step if links have
# changed since. Like any custom command's output, <output> is
# made by the first target of this directory that uses it: list it among a
# target's sources (add_executable(prog ${CMAKE_CURRENT_BINARY_DIR}/prog.c))
# or in add_custom_target(... DEPENDS <output>).
#
# EXPLAIN runs murv-explain (murv::murv-explain) on the same library and
# input in the same step, once murv has succeeded, and shows its warnings
# in the build log as a compiler's appear: nothing when it finds none, a
# failed step when it cannot read the files. WARNINGS_AS_ERRORS runs it
# with -Werror, so that a warning, then an error, fails the step too,
# before <output> is replaced.
#
# Every murv_merge() of the project is also written, when the project is
# configured, into murv_pairs.json in the top build directory, as CMake
# writes compile_commands.json: an array of {"directory", "library",
# "input", "output", "flags"}, absolute paths, flags the murv-explain options
# of the merge. murv-lsp reads it to pair each program text with its
# library.
#
# Defined both by murv's own CMakeLists.txt (murv added with add_subdirectory
# or FetchContent) and by the installed murvConfig.cmake (find_package).
include("${CMAKE_CURRENT_LIST_DIR}/murv_merge_paths.cmake")

# murv would refuse to write over its library or its input, and the build
# tools would see a rule that makes its own source. Stops the configuration
# with both paths named; <call> is how the message names the call.
function(murv_merge_refuse_source_as_output call output library input)
  murv_merge_source_at_output("${output}" "${library}" "${input}" source)
  if(source STREQUAL "")
    return()
  endif()
  if(source STREQUAL "${input}")
    set(role input)
  else()
    set(role library)
  endif()
  message(FATAL_ERROR "${call}: the output ${output} is the ${role} ${source} "
    "(symbolic links followed); murv never writes over its library or its input. "
    "Name an output of its own; relative outputs lie in the build tree, so in an in-source build "
    "(cmake -B .) they lie beside the sources: build in a directory of its own (cmake -S . -B build).")
endfunction()

# A JSON string of `text`.
function(murv_merge_json_string text out_var)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out_var} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Writes murv_pairs.json from the pairs every murv_merge() noted: once, when
# the top directory's configuration ends (a deferred call). Written only
# when it changes.
function(murv_merge_write_pairs)
  get_property(pairs GLOBAL PROPERTY MURV_MERGE_PAIRS)
  list(JOIN pairs ",\n  " entries)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/murv_pairs.json" CONTENT "[\n  ${entries}\n]\n")
endfunction()

function(murv_merge_note_pair directory library input output flags)
  foreach(field IN ITEMS directory library input output)
    murv_merge_json_string("${${field}}" ${field}_json)
  endforeach()
  set(flag_words "")
  foreach(flag IN LISTS flags)
    murv_merge_json_string("${flag}" flag_json)
    list(APPEND flag_words "${flag_json}")
  endforeach()
  list(JOIN flag_words ", " flag_words)
  set_property(GLOBAL APPEND PROPERTY MURV_MERGE_PAIRS
    "{\"directory\": ${directory_json}, \"library\": ${library_json}, \"input\": ${input_json}, \"output\": ${output_json}, \"flags\": [${flag_words}]}")
  get_property(deferred GLOBAL PROPERTY MURV_MERGE_PAIRS_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY MURV_MERGE_PAIRS_DEFERRED ON)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL murv_merge_write_pairs)
  endif()
endfunction()

function(murv_merge output)
  cmake_parse_arguments(PARSE_ARGV 1 merge "EXPLAIN;WARNINGS_AS_ERRORS" "LIBRARY;INPUT" "")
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
  set(explain_arguments "")
  set(explain_depends "")
  if(merge_WARNINGS_AS_ERRORS AND NOT merge_EXPLAIN)
    message(FATAL_ERROR "murv_merge(${output}): WARNINGS_AS_ERRORS needs EXPLAIN")
  endif()
  if(merge_EXPLAIN)
    if(NOT TARGET murv::murv-explain)
      message(FATAL_ERROR "murv_merge(${output}): EXPLAIN needs the murv::murv-explain target")
    endif()
    set(explain_arguments "-DEXPLAIN=$<TARGET_FILE:murv::murv-explain>")
    if(merge_WARNINGS_AS_ERRORS)
      list(APPEND explain_arguments -DWARNINGS_AS_ERRORS=ON)
    endif()
    set(explain_depends murv::murv-explain "$<TARGET_FILE:murv::murv-explain>"
                        "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/murv_merge_explain.cmake")
  endif()

  set(call "murv_merge(${output})")
  cmake_path(ABSOLUTE_PATH merge_LIBRARY BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH merge_INPUT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  murv_merge_refuse_source_as_output("${call}" "${output}" "${merge_LIBRARY}" "${merge_INPUT}")
  set(pair_flags "")
  if(merge_WARNINGS_AS_ERRORS)
    set(pair_flags -Werror)
  endif()
  murv_merge_note_pair("${CMAKE_CURRENT_BINARY_DIR}" "${merge_LIBRARY}" "${merge_INPUT}" "${output}" "${pair_flags}")
  set(step "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/murv_merge_step.cmake")
  set(paths "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/murv_merge_paths.cmake")
  cmake_path(RELATIVE_PATH output BASE_DIRECTORY "${CMAKE_BINARY_DIR}" OUTPUT_VARIABLE shown_output)

  # The step's hidden files: `clean` removes both. The lock stays after every
  # run, so it is a byproduct; the temporary file is left only by a step
  # that was killed midway, and a byproduct that is missing would make Ninja
  # run the step at every build, so it is a file for `clean` alone.
  murv_merge_step_files("${output}" temporary lock)
  set_property(DIRECTORY APPEND PROPERTY ADDITIONAL_CLEAN_FILES "${temporary}")

  add_custom_command(OUTPUT "${output}"
    BYPRODUCTS "${lock}"
    COMMAND "${CMAKE_COMMAND}" "-DMURV=$<TARGET_FILE:murv::murv>" "-DLIBRARY=${merge_LIBRARY}"
            "-DINPUT=${merge_INPUT}" "-DOUTPUT=${output}" ${explain_arguments} -P "${step}"
    DEPENDS "${merge_LIBRARY}" "${merge_INPUT}" murv::murv "$<TARGET_FILE:murv::murv>" "${step}" "${paths}"
            ${explain_depends}
    COMMENT "murv: ${shown_output}"
    VERBATIM)
endfunction()
