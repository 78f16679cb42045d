# The header-only libraries the statistics subsystem is built with: CLI11,
# nlohmann-json and Boost.Math (Debian: libcli11-dev, nlohmann-json3-dev,
# libboost-dev). They are used inside the library's sources only, so an
# installed simulation package needs none of them.
#
# simulation_header_libraries(<target>) adds their include directory to the
# target, privately. A cross build cannot put the host's /usr/include on its
# path (the host's C headers would shadow the target's), so there the
# libraries' own folders are linked into a directory of their own.
function(simulation_header_libraries target)
  # Each library's top folder, and a header that shows where it is.
  set(simulation_header_library_folders CLI nlohmann boost)
  set(simulation_header_library_probes CLI/CLI.hpp nlohmann/json.hpp boost/math/distributions/students_t.hpp)
  set(include_dirs "")
  foreach(folder probe IN ZIP_LISTS simulation_header_library_folders simulation_header_library_probes)
    find_path(simulation_${folder}_include ${probe} NO_CMAKE_FIND_ROOT_PATH)
    if(NOT simulation_${folder}_include)
      message(FATAL_ERROR "${probe} not found: install libcli11-dev, nlohmann-json3-dev and libboost-dev")
    endif()
    if(CMAKE_CROSSCOMPILING)
      set(linked "${CMAKE_BINARY_DIR}/host-header-libraries")
      file(MAKE_DIRECTORY "${linked}")
      if(NOT EXISTS "${linked}/${folder}")
        file(CREATE_LINK "${simulation_${folder}_include}/${folder}" "${linked}/${folder}" SYMBOLIC)
      endif()
      list(APPEND include_dirs "${linked}")
    else()
      list(APPEND include_dirs "${simulation_${folder}_include}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES include_dirs)
  foreach(directory IN LISTS include_dirs)
    target_include_directories(${target} SYSTEM PRIVATE $<BUILD_INTERFACE:${directory}>)
  endforeach()
endfunction()
