# cmake -DOUT=file -DCMD="prog;args" -P run_to_file.cmake: runs CMD, its output to OUT.
execute_process(COMMAND ${CMD} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CMD} failed: ${rc}")
endif()
