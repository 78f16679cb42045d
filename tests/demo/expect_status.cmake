# Runs PROGRAM (through EMULATOR when set) with the arguments ARGUMENTS (a list)
# and checks that it ends with status STATUS and that its standard error
# matches the regular expression STDERR (when given) and its standard output
# matches STDOUT (when given). A run not ended after 60 seconds fails.
foreach(variable PROGRAM STATUS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "expect_status.cmake needs ${variable}")
  endif()
endforeach()
execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} ${ARGUMENTS}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status
  TIMEOUT 60)
set(problems "")
if(NOT status STREQUAL "${STATUS}")
  string(APPEND problems "\n  exit status '${status}', expected ${STATUS}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  string(APPEND problems "\n  standard error does not match '${STDERR}':\n${err}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  string(APPEND problems "\n  standard output does not match '${STDOUT}':\n${out}")
endif()
if(problems)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS}:${problems}")
endif()
