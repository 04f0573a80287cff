# The command behind murv_merge():
#   cmake -DMURV=<murv> -DLIBRARY=<library> -DINPUT=<input> -DOUTPUT=<output> -P murv_merge_step.cmake
# Runs murv with its messages kept aside. On success nothing is printed; on
# failure the messages are shown, <output> is removed (murv may have left a
# partial file, or an earlier run's file may still stand there) and the step
# fails, so the next build runs it again.
foreach(setting IN ITEMS MURV LIBRARY INPUT OUTPUT)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "murv_merge_step.cmake needs -D${setting}=...")
  endif()
endforeach()

cmake_path(GET OUTPUT PARENT_PATH output_dir)
file(MAKE_DIRECTORY "${output_dir}")

# One variable for both streams keeps murv's messages in the order it wrote
# them, wherever it writes them.
execute_process(COMMAND "${MURV}" "${LIBRARY}" "${INPUT}" "${OUTPUT}"
  OUTPUT_VARIABLE messages
  ERROR_VARIABLE messages
  RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  file(REMOVE "${OUTPUT}")
  string(STRIP "${messages}" messages)
  message("${messages}")
  message(FATAL_ERROR "murv failed (${status}) writing ${OUTPUT}; the file was removed")
endif()
