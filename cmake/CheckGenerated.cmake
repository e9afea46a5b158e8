# Runs GENERATOR OUT and fails unless OUT equals SHIPPED byte for byte (REGENERATE names the
# script that rewrites the shipped file).
execute_process(COMMAND ${GENERATOR} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${SHIPPED} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${SHIPPED} is not the output of ${GENERATOR} (${OUT}); ${REGENERATE} rewrites it")
endif()
