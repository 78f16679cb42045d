# The project around the README's find_package lines: the consumer's
# main.cpp (tests/consumer/project), built against an installed library.
cmake_minimum_required(VERSION 3.25)
project(snippet_find_package LANGUAGES CXX)

add_executable(app ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
set_target_properties(app PROPERTIES OUTPUT_NAME consumer)
# @SNIPPET@
