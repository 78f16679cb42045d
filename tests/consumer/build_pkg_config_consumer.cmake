# Script mode: install the built library into a folder, then compile and link
# the consumer's main.cpp with nothing but what
# `pkg-config --cflags --libs simulation` answers, and run it.
set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

file(GLOB_RECURSE pc_file "${prefix}/simulation.pc")
if(NOT pc_file)
  message(FATAL_ERROR "the install put no simulation.pc under ${prefix}")
endif()
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
# Only the installed file may answer, not one of the machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${pc_dir}")

execute_process(COMMAND ${PKG_CONFIG} --cflags --libs simulation
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know simulation (${status})")
endif()
message(STATUS "pkg-config --cflags --libs simulation: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS}")

run(${CXX_COMPILER} -std=c++20 ${extra_flags} "${SOURCE_DIR}/main.cpp" ${flags} -o "${WORK_DIR}/consumer")
run("${WORK_DIR}/consumer")
