# Script mode: install the built library, then build and run a project that
# finds it with find_package(simulation CONFIG REQUIRED).
set(prefix "${WORK_DIR}/prefix")
set(consumer_build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

set(configure_args -S "${SOURCE_DIR}" -B "${consumer_build}" -G "${GENERATOR}"
  "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
if(TOOLCHAIN)
  list(APPEND configure_args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
run(${CMAKE_COMMAND} ${configure_args})
run(${CMAKE_COMMAND} --build "${consumer_build}")

# The programs to run: PROGRAMS, or the one named consumer.
if(NOT PROGRAMS)
  set(PROGRAMS consumer)
endif()
foreach(name IN LISTS PROGRAMS)
  file(GLOB program "${consumer_build}/${name}" "${consumer_build}/${name}.exe")
  if(NOT program)
    message(FATAL_ERROR "no program ${name} in ${consumer_build}")
  endif()
  run(${EMULATOR} ${program})
endforeach()
