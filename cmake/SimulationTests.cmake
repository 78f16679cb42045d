# Every test runs on both context backends: once as registered, with
# SIMULATION_CONTEXT=thread, and once more under the prefix "fiber." with
# SIMULATION_CONTEXT=fiber. No test is written twice.

set(SIMULATION_FIBER_TEST_PREFIX "fiber.")

# simulation_add_test(NAME <name> COMMAND <command>... [PROPERTIES <property> <value>...])
function(simulation_add_test)
  # PARSE_ARGV keeps a semicolon inside an argument (an expected message).
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "COMMAND;PROPERTIES")
  set(fiber_name "${SIMULATION_FIBER_TEST_PREFIX}${arg_NAME}")
  add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND})
  add_test(NAME ${fiber_name} COMMAND ${arg_COMMAND})
  set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT_MODIFICATION "SIMULATION_CONTEXT=set:thread")
  set_tests_properties(${fiber_name} PROPERTIES ENVIRONMENT_MODIFICATION "SIMULATION_CONTEXT=set:fiber")
  if(arg_PROPERTIES)
    set_tests_properties(${arg_NAME} ${fiber_name} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
