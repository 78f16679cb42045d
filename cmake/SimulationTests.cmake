# Every test runs on both context backends: once as registered, with
# SIMULATION_CONTEXT=thread, and once more under the prefix "fiber." with
# SIMULATION_CONTEXT=fiber. No test is written twice.

set(SIMULATION_FIBER_TEST_PREFIX "fiber.")

# simulation_add_test(NAME <name> COMMAND <command>... [PROPERTIES <property> <value>...]
#                     [FIBERS_UNDER_EMULATOR])
# "@BACKEND@" in the command becomes "thread" or "fiber", so that the two runs
# of a test that writes files (they may run at the same time) write apart.
# FIBERS_UNDER_EMULATOR: in a cross build, whose tests run under an emulator
# (Wine), only the fiber run is registered. It is for models with a process
# per customer, whose thousands of threads cost minutes there while their
# thread run checks nothing that the fiber run does not; the thread backend
# is tested under the emulator by the kernel's own tests.
function(simulation_add_test)
  # PARSE_ARGV keeps a semicolon inside an argument (an expected message).
  cmake_parse_arguments(PARSE_ARGV 0 arg "FIBERS_UNDER_EMULATOR" "NAME" "COMMAND;PROPERTIES")
  set(fiber_name "${SIMULATION_FIBER_TEST_PREFIX}${arg_NAME}")
  string(REPLACE "@BACKEND@" "thread" thread_command "${arg_COMMAND}")
  string(REPLACE "@BACKEND@" "fiber" fiber_command "${arg_COMMAND}")
  set(names ${fiber_name})
  if(NOT (arg_FIBERS_UNDER_EMULATOR AND CMAKE_CROSSCOMPILING))
    add_test(NAME ${arg_NAME} COMMAND ${thread_command})
    set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT_MODIFICATION "SIMULATION_CONTEXT=set:thread")
    list(APPEND names ${arg_NAME})
  endif()
  add_test(NAME ${fiber_name} COMMAND ${fiber_command})
  set_tests_properties(${fiber_name} PROPERTIES ENVIRONMENT_MODIFICATION "SIMULATION_CONTEXT=set:fiber")
  if(arg_PROPERTIES)
    set_tests_properties(${names} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
