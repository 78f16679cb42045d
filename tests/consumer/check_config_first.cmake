# Script mode: every public header of the library includes
# <simulation/config.h> before anything else, so that a program compiled for
# an older standard than C++20 stops at the one message it gives, whichever
# header it includes first. HEADERS: the headers, separated by semicolons.
set(missing)
foreach(header IN LISTS HEADERS)
  file(STRINGS "${header}" includes REGEX "^#include ")
  list(GET includes 0 first)
  get_filename_component(name "${header}" NAME)
  if(NOT name STREQUAL "config.h" AND NOT first STREQUAL "#include <simulation/config.h>")
    list(APPEND missing "${header} (first: ${first})")
  endif()
endforeach()
list(LENGTH HEADERS count)
if(count EQUAL 0)
  message(FATAL_ERROR "no headers given")
endif()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "headers that do not include <simulation/config.h> first:\n  ${text}")
endif()
message(STATUS "${count} headers include <simulation/config.h> first")
