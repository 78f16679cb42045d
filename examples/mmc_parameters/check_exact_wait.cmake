# Runs the M/M/c experiment PROGRAM (through EMULATOR when set) with
# ARGUMENTS, two servers at arrival rate 1.5 and service rate 1 after a
# warm-up of 50, writing its table as CSV to TABLE, and checks the table: the
# parameters it ran with in their columns, and the exact mean wait in the
# queue inside the 95% interval of wait_in_queue.
#
# The exact wait, by Erlang's C formula with c = 2 servers and offered load
# a = 1.5: C = (a^2/2! * c/(c - a)) / (1 + a + a^2/2! * c/(c - a))
#            = 4.5 / 7 = 9/14,
# and the mean wait C / (c * 1 - 1.5) = (9/14) / 0.5 = 9/7.
set(exact_wait 1.2857142857142858)
foreach(variable PROGRAM TABLE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_exact_wait.cmake needs ${variable}")
  endif()
endforeach()

file(REMOVE ${TABLE})
execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} ${ARGUMENTS} --csv ${TABLE}
  OUTPUT_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS} --csv ${TABLE} exited with status ${status}")
endif()

file(STRINGS ${TABLE} lines)
list(GET lines 0 header)
set(expected_header "figure,n,mean,sd,ci95_low,ci95_high,min,max,servers,arrival-rate,service-rate,warm-up,run-length")
if(NOT header STREQUAL expected_header)
  message(FATAL_ERROR "the table's columns are\n  ${header}\nnot\n  ${expected_header}")
endif()
set(wait "")
foreach(line IN LISTS lines)
  if(line MATCHES "^wait_in_queue,")
    set(wait "${line}")
  endif()
endforeach()
string(REPLACE "," ";" fields "${wait}")
list(LENGTH fields count)
if(NOT count EQUAL 13)
  message(FATAL_ERROR "no wait_in_queue line of 13 fields in ${TABLE}: '${wait}'")
endif()
list(GET fields 4 low)
list(GET fields 5 high)
list(SUBLIST fields 8 5 parameters)
if(NOT parameters STREQUAL "2;1.5;1;50;1000")
  message(FATAL_ERROR "the wait's line carries the parameters '${parameters}', not 2;1.5;1;50;1000")
endif()
if(exact_wait LESS low OR exact_wait GREATER high)
  message(FATAL_ERROR "the exact mean wait ${exact_wait} is outside the 95% interval ${low} .. ${high}")
endif()
message(STATUS "exact mean wait ${exact_wait} inside ${low} .. ${high}")
