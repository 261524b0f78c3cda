# Writes the output of the qt.conf printer into OUT (cmake -DPRINTER=... -DOUT=... -P).
execute_process(COMMAND ${PRINTER} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "qt.conf could not be made: ${PRINTER} ended with ${status}")
endif()
