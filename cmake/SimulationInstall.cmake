# Install rules and the CMake package: find_package(simulation CONFIG) then
# target_link_libraries(app PRIVATE simulation::simulation).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SIMULATION_CONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/simulation")

install(TARGETS simulation
  EXPORT simulationTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT simulationTargets
  NAMESPACE simulation::
  DESTINATION ${SIMULATION_CONFIG_DIR})

configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/cmake/simulationConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/simulationConfig.cmake"
  INSTALL_DESTINATION ${SIMULATION_CONFIG_DIR})

write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/simulationConfigVersion.cmake"
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)

install(FILES
  "${PROJECT_BINARY_DIR}/simulationConfig.cmake"
  "${PROJECT_BINARY_DIR}/simulationConfigVersion.cmake"
  DESTINATION ${SIMULATION_CONFIG_DIR})

# The debugger's printers for the lists (loaded with one `source` line).
install(FILES "${PROJECT_SOURCE_DIR}/debug/gdb/simulation_printers.py"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/simulation/gdb")

# pkg-config: `pkg-config --cflags --libs simulation` (with -std=c++20 or
# later, which the headers need). It sits beside the CMake package's folder.
set(simulation_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH simulation_pc_to_prefix "/prefix/${simulation_pc_dir}" "/prefix")
string(REGEX REPLACE "/$" "" simulation_pc_to_prefix "${simulation_pc_to_prefix}")
# The static library's own dependency: Boost.Context's switch for the fibers.
# Models are built with stack probing, as the library is (kernel/CMakeLists.txt).
if(WIN32)
  set(simulation_pc_extra_libs "")
  set(simulation_pc_extra_cflags "")
else()
  set(simulation_pc_extra_libs "-lboost_context")
  set(simulation_pc_extra_cflags " -fstack-clash-protection")
endif()
configure_file("${PROJECT_SOURCE_DIR}/cmake/simulation.pc.in" "${PROJECT_BINARY_DIR}/simulation.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/simulation.pc" DESTINATION ${simulation_pc_dir})

install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/README.md"
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A Debian package of the same files: `cpack -G DEB` in a build tree, or the
# `library` workflow preset, which configures with the prefix /usr that a
# package installs into.
set(CPACK_PACKAGE_NAME "libsimulation-dev")
set(CPACK_PACKAGE_VENDOR "simulation developers")
set(CPACK_PACKAGE_CONTACT "simulation developers <simulation@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION} (C++20, static library and headers)")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "libdevel")
if(NOT WIN32)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libboost-context-dev")
endif()
set(CPACK_PACKAGE_DESCRIPTION "Process-oriented discrete-event simulation for C++20: processes on threads of their own that take turns in simulated time, a sequencing set, two-way lists, random drawing, histograms and counted resources. Found with find_package(simulation CONFIG) or pkg-config.")
include(CPack)
