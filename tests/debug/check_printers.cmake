# Runs PROGRAM under GDB in batch mode with the printers of PRINTERS loaded,
# stopped in inspectHere(), and checks what they show.
execute_process(
  COMMAND ${GDB} -batch -nx
    -ex "source ${PRINTERS}"
    -ex "break inspectHere"
    -ex "run"
    -ex "print *inspectedQueue"
    -ex "print *inspectedSet"
    -ex "print *inspectedLink"
    -ex "print *inspectedNotice"
    -ex "print *inspectedProcess"
    -ex "print *inspectedUnnamed"
    -ex "print *inspectedUnnamedLink"
    -ex "python for i in range(10): print('time text ' + time_text(float(gdb.parse_and_eval('inspectedTimes[%d]' % i))))"
    -ex "print inspectedQueue->content()"
    -ex "print *inspectedQueue"
    -ex "kill"
    ${PROGRAM}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gdb ended with ${status}:\n${output}\n${errors}")
endif()

# Each expected line, in this order.
set(expected
  [[$1 = "Queue": 2 elements, content text due at the next read = {"a", "b renamed"}]]
  [[$2 = "SQS": 4 elements, content text due at the next read = {"Event at 0. on Simulation" (time 0., process "Simulation"), "Event at 12.5 on Early" (time 12.5, process "Early renamed"), "Event at 20. on @PROCESS@" (time 20., process "@PROCESS@"), "Event at 1.e+012 on Late" (time 1.e+012, process "Late")}]]
  [[$3 = "loose", in no list]]
  [[$4 = "Event at 12.5 on Early" (time 12.5, process "Early renamed"), in "SQS"]]
  [[$5 = "Early renamed", in no list, scheduled at 12.5]]
  [[$6 = "@PROCESS@", in no list, scheduled at 20.]]
  [[$7 = "@LINK@", in no list]]
  [[$8 = "a | b"]]
  [[$9 = "Queue": 2 elements = {"a", "b renamed"}]])

# The names that hold addresses, as the program wrote them before the stop.
foreach(kind process notice link)
  if(NOT output MATCHES "unnamed ${kind} ([^\n]*)\n")
    message(FATAL_ERROR "the program did not print its unnamed ${kind}:\n${output}\n${errors}")
  endif()
  set(unnamed_${kind} "${CMAKE_MATCH_1}")
endforeach()
if(NOT unnamed_notice STREQUAL "Event at 20. on ${unnamed_process}")
  message(FATAL_ERROR "the unnamed process's notice is named '${unnamed_notice}'")
endif()
string(REPLACE "@PROCESS@" "${unnamed_process}" expected "${expected}")
string(REPLACE "@LINK@" "${unnamed_link}" expected "${expected}")
set(rest "${output}")
foreach(line IN LISTS expected)
  string(FIND "${rest}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing, or out of order: ${line}\ngdb showed:\n${output}\n${errors}")
  endif()
  string(LENGTH "${line}" length)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${rest}" ${after} -1 rest)
endforeach()

# The printers' time texts against the library's: the program printed its
# own before the stop, so each appears twice.
string(REGEX MATCHALL "time text [^\n]*" texts "${output}")
list(LENGTH texts count)
if(NOT count EQUAL 20)
  message(FATAL_ERROR "expected 10 time texts from the program and 10 from the printers, got ${count}:\n${output}\n${errors}")
endif()
list(SUBLIST texts 0 10 library)
list(SUBLIST texts 10 10 printers)
if(NOT library STREQUAL printers)
  message(FATAL_ERROR "time texts differ:\n library  ${library}\n printers ${printers}")
endif()
