# Fails when a source or header of one of the library's parts includes, by a
# path relative to itself ("../kernel/context.h"), a file of another part's
# folder. Such an include would compile whatever the part's target may see,
# so it would hide a wrong-way dependency from the build
# (cmake/SimulationParts.cmake).
#
#   cmake -DSOURCE_DIR=<library source> "-DPARTS=lists;kernel;..." -P check_part_includes.cmake
cmake_minimum_required(VERSION 3.25)

set(offences "")
foreach(part IN LISTS PARTS)
  set(part_dir "${SOURCE_DIR}/${part}")
  if(NOT IS_DIRECTORY "${part_dir}")
    message(FATAL_ERROR "No folder ${part_dir} for the part ${part}")
  endif()
  file(GLOB_RECURSE files "${part_dir}/*.h" "${part_dir}/*.cpp")
  foreach(file IN LISTS files)
    get_filename_component(dir "${file}" DIRECTORY)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
      get_filename_component(resolved "${dir}/${included}" ABSOLUTE)
      if(EXISTS "${resolved}")
        cmake_path(IS_PREFIX part_dir "${resolved}" NORMALIZE inside)
        if(NOT inside)
          file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
          string(APPEND offences "  ${shown}: #include \"${included}\"\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "Includes that leave their part's folder (include the other part's "
    "header through its target instead):\n${offences}")
endif()
message(STATUS "No include leaves its part's folder (${PARTS})")
