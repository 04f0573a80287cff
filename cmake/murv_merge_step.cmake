# The command behind murv_merge():
#   cmake -DMURV=<murv> -DLIBRARY=<library> -DINPUT=<input> -DOUTPUT=<output>
#         [-DEXPLAIN=<murv-explain> [-DWARNINGS_AS_ERRORS=ON]] -P murv_merge_step.cmake
# Runs murv with its messages kept aside, writing the temporary file beside
# <output> that murv_merge_step_files() names. On success nothing is printed
# and the temporary file is renamed over <output>. On failure murv's
# messages are shown, the temporary file (perhaps partly written) is deleted
# and the step fails; <output> stays as it was, older than what made the
# step run, so the next build runs it again. A step that is killed midway
# leaves its temporary file, which the next run replaces and `clean`
# removes. The step deletes or overwrites no file but its own:
# an <output> that links to <library> or <input> is refused, and renaming
# replaces a hard link at <output> without touching the file it shares.
#
# With EXPLAIN, murv-explain then reads the same pair, and its warnings are
# shown as a compiler's are: each warning with the source and caret lines
# under it, without the notes and the closing count. Its exit status
# decides, as a compiler's: 0 shows the warnings, if any, and goes on; 1
# (errors: WARNINGS_AS_ERRORS runs it with -Werror) shows them and fails
# the step before <output> is replaced; anything else fails the step with
# murv-explain's messages.
foreach(setting IN ITEMS MURV LIBRARY INPUT OUTPUT)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "murv_merge_step.cmake needs -D${setting}=...")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/murv_merge_paths.cmake")

# Links may have changed since the project was configured (a directory of
# the build tree replaced by a link into the sources).
murv_merge_source_at_output("${OUTPUT}" "${LIBRARY}" "${INPUT}" source)
if(NOT source STREQUAL "")
  message(FATAL_ERROR "murv_merge: the output ${OUTPUT} is now ${source} (symbolic links followed); "
    "murv never writes over its library or its input, and nothing was written")
endif()

cmake_path(GET OUTPUT PARENT_PATH output_dir)
file(MAKE_DIRECTORY "${output_dir}")
murv_merge_step_files("${OUTPUT}" temporary lock)

# Two builds of one tree at once (an editor's and a terminal's) would write
# one temporary file together and rename a mix of both: the second waits
# for the first to finish, then runs murv again itself. The lock goes with
# the process, so a step that is killed holds nobody up (GUARD FILE, which
# would say the same here, crashes CMake 3.25 in script mode).
file(LOCK "${lock}" GUARD PROCESS RESULT_VARIABLE locked)
if(NOT locked STREQUAL "0")
  message(FATAL_ERROR "murv_merge: could not lock ${lock}: ${locked}")
endif()
# What an interrupted step left is replaced, never written through: a link
# left at that name is removed, not followed.
file(REMOVE "${temporary}")

# One variable for both streams keeps murv's messages in the order it wrote
# them, wherever it writes them.
execute_process(COMMAND "${MURV}" "${LIBRARY}" "${INPUT}" "${temporary}"
  OUTPUT_VARIABLE messages
  ERROR_VARIABLE messages
  RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  file(REMOVE "${temporary}")
  string(STRIP "${messages}" messages)
  message("${messages}")
  message(FATAL_ERROR "murv failed (${status}): ${OUTPUT} is left as it was, "
    "and murv's temporary file ${temporary} is gone")
endif()

if(DEFINED EXPLAIN)
  include("${CMAKE_CURRENT_LIST_DIR}/murv_merge_explain.cmake")
  murv_merge_explain("${EXPLAIN}" "${LIBRARY}" "${INPUT}" "${WARNINGS_AS_ERRORS}" refusal)
  if(NOT refusal STREQUAL "")
    file(REMOVE "${temporary}")
    message(FATAL_ERROR "${refusal}; ${OUTPUT} is left as it was")
  endif()
endif()

file(RENAME "${temporary}" "${OUTPUT}" RESULT renamed)
if(NOT renamed STREQUAL "0")
  file(REMOVE "${temporary}")
  message(FATAL_ERROR "murv_merge: could not rename ${temporary} to ${OUTPUT}: ${renamed}")
endif()
