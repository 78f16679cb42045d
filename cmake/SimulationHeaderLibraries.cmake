# The header-only libraries the statistics subsystem is built with: CLI11,
# nlohmann-json and Boost.Math, found through their own CMake packages
# (Debian: libcli11-dev, nlohmann-json3-dev, libboost-dev, whose packages are
# CLI11, nlohmann_json and Boost's "headers" component). They are used inside
# the library's sources only and linked as build-time requirements
# ($<BUILD_INTERFACE:...>), so the installed simulation package needs none of
# them and its config looks for none of them.
#
# simulation_header_libraries(<target>) gives the target their headers,
# privately. A cross build takes the host's packages (the libraries are the
# same headers for any target) but cannot put the host's /usr/include on its
# path (the host's C headers would shadow the target's): there each
# library's top folder, found from its package's include directory, is
# linked into a directory of its own.

# The packages, their targets and the top folder of each one's headers.
set(SIMULATION_HEADER_LIBRARY_PACKAGES CLI11 nlohmann_json Boost)
set(SIMULATION_HEADER_LIBRARY_TARGETS CLI11::CLI11 nlohmann_json::nlohmann_json Boost::headers)
set(SIMULATION_HEADER_LIBRARY_FOLDERS CLI nlohmann boost)

# Finds the three packages once for the whole build (GLOBAL targets); for
# simulation_header_libraries only.
macro(simulation_find_header_libraries)
  if(CMAKE_CROSSCOMPILING)
    # The host's packages, outside the target's root; Boost's sits in the
    # host's multiarch library folder (/usr/lib/x86_64-linux-gnu/cmake on
    # Debian), which a cross build's library architecture does not name.
    # Boost's config finds its components by find_package calls of its own,
    # which must look outside the target's root too (this is called from the
    # function below: the setting ends with it).
    file(GLOB simulation_host_package_folders LIST_DIRECTORIES true "/usr/lib/*-linux-gnu*/cmake")
    set(simulation_header_library_find_options NO_CMAKE_FIND_ROOT_PATH PATHS ${simulation_host_package_folders})
    set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE NEVER)
  else()
    set(simulation_header_library_find_options "")
  endif()
  foreach(package target IN ZIP_LISTS SIMULATION_HEADER_LIBRARY_PACKAGES SIMULATION_HEADER_LIBRARY_TARGETS)
    if(NOT TARGET ${target})
      if(package STREQUAL "Boost")
        find_package(Boost CONFIG COMPONENTS headers GLOBAL ${simulation_header_library_find_options})
      else()
        find_package(${package} CONFIG GLOBAL ${simulation_header_library_find_options})
      endif()
      if(NOT TARGET ${target})
        message(FATAL_ERROR "The CMake package ${package} (target ${target}) was not found: install "
                            "libcli11-dev, nlohmann-json3-dev and libboost-dev")
      endif()
    endif()
  endforeach()
endmacro()

function(simulation_header_libraries target)
  simulation_find_header_libraries()
  if(NOT CMAKE_CROSSCOMPILING)
    foreach(library IN LISTS SIMULATION_HEADER_LIBRARY_TARGETS)
      target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:${library}>)
    endforeach()
    return()
  endif()
  set(linked "${CMAKE_BINARY_DIR}/host-header-libraries")
  file(MAKE_DIRECTORY "${linked}")
  foreach(library folder IN ZIP_LISTS SIMULATION_HEADER_LIBRARY_TARGETS SIMULATION_HEADER_LIBRARY_FOLDERS)
    get_target_property(directories ${library} INTERFACE_INCLUDE_DIRECTORIES)
    set(found "")
    foreach(directory IN LISTS directories)
      if(NOT found AND IS_DIRECTORY "${directory}/${folder}")
        set(found "${directory}/${folder}")
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${library}: no folder ${folder} in its include directories (${directories})")
    endif()
    if(NOT EXISTS "${linked}/${folder}")
      file(CREATE_LINK "${found}" "${linked}/${folder}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} SYSTEM PRIVATE $<BUILD_INTERFACE:${linked}>)
endfunction()
