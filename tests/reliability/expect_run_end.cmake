# Runs PROGRAM (through EMULATOR when set) with the argument RUN and checks how it ends: exit status STATUS,
# and standard output and standard error exactly STDOUT and STDERR, each with
# its lines joined by " / " (empty when nothing may be written). A run that has
# not ended after TIMEOUT seconds fails as a hang.
foreach(variable PROGRAM RUN STATUS TIMEOUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "expect_run_end.cmake needs ${variable}")
  endif()
endforeach()

execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} ${RUN}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status
  TIMEOUT ${TIMEOUT})

function(joined_lines text result)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(STRIP "${text}" text)
  string(REPLACE "\n" " / " text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()
joined_lines("${out}" out_lines)
joined_lines("${err}" err_lines)

set(problems "")
if(NOT status STREQUAL "${STATUS}")
  string(APPEND problems "\n  exit status '${status}', expected ${STATUS}")
endif()
if(NOT out_lines STREQUAL "${STDOUT}")
  string(APPEND problems "\n  standard output '${out_lines}', expected '${STDOUT}'")
endif()
if(NOT err_lines STREQUAL "${STDERR}")
  string(APPEND problems "\n  standard error '${err_lines}', expected '${STDERR}'")
endif()
if(problems)
  message(FATAL_ERROR "${RUN}:${problems}")
endif()
