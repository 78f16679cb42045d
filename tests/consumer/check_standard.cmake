# Script mode: a program that includes the library's headers, compiled for
# C++17, must be refused with the one message that names the standard (every
# error line from config.h, none from inside another header); the same
# program compiled for C++20 must compile, so that the refusal is the
# standard's and not, say, a wrong include path.
#   -DCXX_COMPILER=... -DINCLUDE_DIRS=a;b;... -DWORK_DIR=... -DHEADERS=simulation.h;drawing.h
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(include_flags)
foreach(dir IN LISTS INCLUDE_DIRS)
  list(APPEND include_flags "-I${dir}")
endforeach()

foreach(header IN LISTS HEADERS)
  string(MAKE_C_IDENTIFIER "${header}" name)
  set(source "${WORK_DIR}/${name}.cpp")
  file(WRITE "${source}" "#include <simulation/${header}>\nint main() { return 0; }\n")

  execute_process(COMMAND ${CXX_COMPILER} -std=c++20 -fsyntax-only ${include_flags} "${source}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "<simulation/${header}> does not compile as C++20:\n${output}")
  endif()

  execute_process(COMMAND ${CXX_COMPILER} -std=c++17 -fsyntax-only ${include_flags} "${source}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    message(FATAL_ERROR "<simulation/${header}> compiled as C++17: the check of the standard is gone")
  endif()
  if(NOT output MATCHES "error: [^\n]*the simulation library needs C\\+\\+20 or later: compile with -std=c\\+\\+20")
    message(FATAL_ERROR "<simulation/${header}> as C++17: no message naming the standard:\n${output}")
  endif()
  # The compilers' diagnostic lines, "file:line:col: error: ..." (GCC, Clang).
  string(REGEX MATCHALL "[^\n]*: (fatal )?error: [^\n]*" errors "${output}")
  foreach(line IN LISTS errors)
    if(NOT line MATCHES "/simulation/config\\.h:[0-9]+:[0-9]+: ")
      message(FATAL_ERROR "<simulation/${header}> as C++17: an error from elsewhere than the check:\n${line}\n\n${output}")
    endif()
  endforeach()
  message(STATUS "<simulation/${header}>: C++20 compiles, C++17 refused with the one message")
endforeach()
