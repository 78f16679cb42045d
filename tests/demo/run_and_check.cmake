# Runs the demonstration with the seed SEED (PROGRAM, through EMULATOR when
# set), keeps its output in OUTPUT and checks it with CHECKER against the
# model's rules. Fails on a non-zero exit status of either program.
foreach(variable PROGRAM CHECKER SEED OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "run_and_check.cmake needs ${variable}")
  endif()
endforeach()

execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} ${SEED}
  OUTPUT_FILE ${OUTPUT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${SEED} exited with status ${status}")
endif()

execute_process(
  COMMAND ${EMULATOR} ${CHECKER} ${OUTPUT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the run with seed ${SEED} breaks the model's rules (see above); its output is ${OUTPUT}")
endif()
