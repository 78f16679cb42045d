# Runs PUBS (the real program, seeded from the calendar time) twice at once
# and checks that
#   - both runs end with status 0;
#   - each run's output is the week of SEEDED (the same model with a chosen
#     seed) for a second between the start and the end of the runs, so the
#     program really seeds from the calendar time;
#   - two runs started within the same second print the same output.
# The two runs are started together, since under a sanitizer one run can take
# longer than a second. When they straddle a second boundary they may print
# the weeks of two neighbouring seconds; the pair is then tried again, up to
# ATTEMPTS times.
#
# Called with RUN_ONE=<file>, the script only runs PUBS with its output in
# that file: two such calls are the two concurrent runs.
if(DEFINED RUN_ONE)
  execute_process(
    COMMAND ${EMULATOR} ${PUBS}
    OUTPUT_FILE ${RUN_ONE}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PUBS} exited with status ${status}")
  endif()
  return()
endif()

foreach(variable PUBS SEEDED WORK_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "same_second.cmake needs ${variable}")
  endif()
endforeach()
if(NOT DEFINED ATTEMPTS)
  set(ATTEMPTS 5)
endif()
file(MAKE_DIRECTORY ${WORK_DIR})

function(read_output file result)
  file(READ ${file} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# The second (from..to) whose seeded week is `text`, or -1.
function(seeded_second text from to result)
  foreach(second RANGE ${from} ${to})
    set(file ${WORK_DIR}/seeded_${second}.txt)
    if(NOT EXISTS ${file})
      execute_process(
        COMMAND ${EMULATOR} ${SEEDED} ${second}
        OUTPUT_FILE ${file}
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "${SEEDED} ${second} exited with status ${status}")
      endif()
    endif()
    read_output(${file} seeded)
    if(seeded STREQUAL text)
      set(${result} ${second} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} -1 PARENT_SCOPE)
endfunction()

foreach(attempt RANGE 1 ${ATTEMPTS})
  file(REMOVE ${WORK_DIR}/first.txt ${WORK_DIR}/second.txt)
  string(TIMESTAMP before "%s" UTC)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DPUBS=${PUBS} -DEMULATOR=${EMULATOR} -DRUN_ONE=${WORK_DIR}/first.txt
      -P ${CMAKE_CURRENT_LIST_FILE}
    COMMAND ${CMAKE_COMMAND} -DPUBS=${PUBS} -DEMULATOR=${EMULATOR} -DRUN_ONE=${WORK_DIR}/second.txt
      -P ${CMAKE_CURRENT_LIST_FILE}
    RESULTS_VARIABLE statuses)
  string(TIMESTAMP after "%s" UTC)
  if(NOT statuses STREQUAL "0;0")
    message(FATAL_ERROR "the runs of ${PUBS} failed (statuses ${statuses})")
  endif()

  read_output(${WORK_DIR}/first.txt first)
  read_output(${WORK_DIR}/second.txt second)
  seeded_second("${first}" ${before} ${after} first_seed)
  seeded_second("${second}" ${before} ${after} second_seed)
  if(first_seed EQUAL -1 OR second_seed EQUAL -1)
    message(FATAL_ERROR "a run's output is the week of no second from ${before} to ${after}: "
      "the program does not seed from the calendar time (outputs in ${WORK_DIR})")
  endif()
  if(first_seed EQUAL second_seed)
    message(STATUS "both runs are the week of second ${first_seed}")
    return()
  endif()
  message(STATUS "attempt ${attempt}: the runs started in seconds ${first_seed} and ${second_seed}; trying again")
endforeach()
message(FATAL_ERROR "no two runs in ${ATTEMPTS} attempts started within one second")
