# Runs PROGRAM (through EMULATOR when set) and compares its standard output
# with the file EXPECTED, with line ends normalised. Fails on a difference or
# a non-zero exit status.
if(NOT PROGRAM OR NOT EXPECTED)
  message(FATAL_ERROR "CompareOutput.cmake needs PROGRAM and EXPECTED")
endif()

execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} ${ARGUMENTS}
  OUTPUT_VARIABLE actual
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with status ${status}")
endif()

file(READ "${EXPECTED}" expected)
string(REPLACE "\r\n" "\n" actual "${actual}")
string(REPLACE "\r\n" "\n" expected "${expected}")
if(NOT actual STREQUAL expected)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/actual_output.txt" "${actual}")
  message(FATAL_ERROR "output of ${PROGRAM} differs from ${EXPECTED}; "
    "it is in ${CMAKE_CURRENT_BINARY_DIR}/actual_output.txt")
endif()
