# Runs PUBS (the real program, seeded from the calendar time) twice in a row
# and checks that
#   - both runs end with status 0;
#   - two runs started within the same second print the same output;
#   - that output is the run of SEEDED (the same model with a chosen seed) for
#     a second between the start and the end of the runs, so the program
#     really seeds from the calendar time.
# When the two runs straddle a second boundary, their outputs may differ; the
# pair is then tried again, up to ATTEMPTS times.
foreach(variable PUBS SEEDED)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "same_second.cmake needs ${variable}")
  endif()
endforeach()
if(NOT DEFINED ATTEMPTS)
  set(ATTEMPTS 5)
endif()

function(run_program result)
  execute_process(
    COMMAND ${EMULATOR} ${ARGN}
    OUTPUT_VARIABLE output
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} exited with status ${status}")
  endif()
  string(REPLACE "\r\n" "\n" output "${output}")
  set(${result} "${output}" PARENT_SCOPE)
endfunction()

foreach(attempt RANGE 1 ${ATTEMPTS})
  string(TIMESTAMP before "%s" UTC)
  run_program(first ${PUBS})
  run_program(second ${PUBS})
  string(TIMESTAMP after "%s" UTC)

  if(before EQUAL after AND NOT first STREQUAL second)
    message(FATAL_ERROR "two runs started within second ${before} print different output")
  endif()
  if(NOT first STREQUAL second)
    message(STATUS "attempt ${attempt}: the runs straddled a second boundary (${before} to ${after}); trying again")
    continue()
  endif()

  foreach(second_number RANGE ${before} ${after})
    run_program(seeded ${SEEDED} ${second_number})
    if(seeded STREQUAL first)
      message(STATUS "both runs are the week seeded with ${second_number}")
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "the output is the week of no second from ${before} to ${after}: "
    "the program does not seed from the calendar time")
endforeach()
message(FATAL_ERROR "no two runs in ${ATTEMPTS} attempts fell within one second")
