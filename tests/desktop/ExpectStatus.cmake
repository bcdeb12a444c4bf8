# Runs PROGRAM with ARGUMENTS and checks its exit status and that its standard error matches
# EXPECTED_OUTPUT.
execute_process(COMMAND ${PROGRAM} ${ARGUMENTS}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error TIMEOUT 60)
if(NOT status STREQUAL "${EXPECTED_STATUS}")
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECTED_STATUS}\n${output}${error}")
endif()
if(NOT error MATCHES "${EXPECTED_OUTPUT}")
  message(FATAL_ERROR "standard error does not match '${EXPECTED_OUTPUT}':\n${error}")
endif()
message(STATUS "${error}")
