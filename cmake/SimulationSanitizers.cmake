# One sanitizer for the whole build, chosen with SIMULATION_SANITIZER.
# It is applied to every target, tests included, so that all hand-overs are checked.
if(SIMULATION_SANITIZER STREQUAL "address")
  set(SIMULATION_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(SIMULATION_SANITIZER STREQUAL "thread")
  set(SIMULATION_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(SIMULATION_SANITIZER STREQUAL "")
  set(SIMULATION_SANITIZER_FLAGS "")
else()
  message(FATAL_ERROR "SIMULATION_SANITIZER must be empty, 'address' or 'thread', not '${SIMULATION_SANITIZER}'")
endif()

if(SIMULATION_SANITIZER_FLAGS)
  add_compile_options(${SIMULATION_SANITIZER_FLAGS})
  add_link_options(${SIMULATION_SANITIZER_FLAGS})
endif()
