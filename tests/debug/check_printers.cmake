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
  [[$2 = "SQS": 3 elements, content text due at the next read = {"Event at 0. on Simulation" (time 0., process "Simulation"), "Event at 12.5 on Early" (time 12.5, process "Early renamed"), "Event at 1.e+012 on Late" (time 1.e+012, process "Late")}]]
  [[$3 = "loose", in no list]]
  [[$4 = "Event at 12.5 on Early" (time 12.5, process "Early renamed"), in "SQS"]]
  [[$5 = "Early renamed", in no list, scheduled at 12.5]]
  [[$6 = "a | b"]]
  [[$7 = "Queue": 2 elements = {"a", "b renamed"}]])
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
