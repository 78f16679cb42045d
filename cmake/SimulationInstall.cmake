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
