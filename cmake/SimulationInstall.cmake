# Install rules and the CMake package: find_package(simulation CONFIG) then
# target_link_libraries(app PRIVATE simulation::simulation).
#
# Everything installs as the component `development` (the package
# libsimulation-dev). With SIMULATION_DEBUG_PACKAGE on (the `library` preset)
# the library is also compiled with debug information: `development` then gets
# it stripped of that information, and the component `debug` (the package
# libsimulation-dbg) the same archive with it, under lib/debug, with the CMake
# and pkg-config glue that makes a debug build link it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SIMULATION_PACKAGE_NAME "libsimulation-dev")
set(SIMULATION_DEBUG_PACKAGE_NAME "libsimulation-dbg")
set(SIMULATION_PACKAGE_MAINTAINER
  "Seed e98977c5 maintainers <maintainers@users.noreply.c-seed-e98977c5.example>"
  CACHE STRING "The Maintainer field of the Debian packages")
option(SIMULATION_DEBUG_PACKAGE
  "Compile the library with debug information and install a copy with it (the libsimulation-dbg package)" OFF)

set(SIMULATION_CONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/simulation")
set(simulation_doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${SIMULATION_PACKAGE_NAME}")
set(simulation_debug_doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${SIMULATION_DEBUG_PACKAGE_NAME}")

# The Debian changelog's newest entry must be this version: a package whose
# changelog names another version is refused by Debian's tools.
file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/debian/changelog" simulation_changelog_top LIMIT_COUNT 1)
if(NOT simulation_changelog_top MATCHES "^[a-z0-9.+-]+ \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog begins with \"${simulation_changelog_top}\", "
    "not with an entry for version ${PROJECT_VERSION}: add one")
endif()

# The umbrella simulation::simulation links simulation::core and
# simulation::experiments (CMakeLists.txt); all three are exported.
set(simulation_archives simulation_core simulation_experiment_layer)
install(TARGETS simulation ${simulation_archives}
  EXPORT simulationTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT development
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT simulationTargets
  NAMESPACE simulation::
  DESTINATION ${SIMULATION_CONFIG_DIR}
  COMPONENT development)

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
  DESTINATION ${SIMULATION_CONFIG_DIR}
  COMPONENT development)

# The debugger's printers for the lists (loaded with one `source` line).
install(FILES "${PROJECT_SOURCE_DIR}/debug/gdb/simulation_printers.py"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/simulation/gdb"
  COMPONENT development)

# The plot scripts: replication tables (CSV or JSON), and the timeline of a
# run from its trace, with time series under it.
install(PROGRAMS
  "${PROJECT_SOURCE_DIR}/statistics/tools/plot_replications.py"
  "${PROJECT_SOURCE_DIR}/statistics/tools/plot_timeline.py"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/simulation/tools"
  COMPONENT development)

# pkg-config: `pkg-config --cflags --libs simulation` (with -std=c++20 or
# later, which the headers need). It sits beside the CMake package's folder.
# The prefix written into it is the one installed into, known only at install
# time (`cmake --install --prefix` may name another than the configured one),
# so the file is written then, with plain absolute paths.
set(simulation_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
# The archives, the experiment layer first (it uses the core), and the static
# library's own dependency: Boost.Context's switch for the fibers.
set(simulation_pc_libs "-lsimulation_experiments -lsimulation_core")
# Models are built with stack probing, as the library is (kernel/CMakeLists.txt).
if(WIN32)
  set(simulation_pc_extra_libs "")
  set(simulation_pc_extra_cflags "")
else()
  set(simulation_pc_extra_libs "-lboost_context")
  set(simulation_pc_extra_cflags " -fstack-clash-protection")
endif()
# The debug copy's folder: under /usr, Debian's tree of debug files, which
# mirrors the path of the file it stands for; elsewhere beside the library.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(SIMULATION_DEBUG_LIBDIR "lib/debug/usr/${CMAKE_INSTALL_LIBDIR}")
else()
  set(SIMULATION_DEBUG_LIBDIR "${CMAKE_INSTALL_LIBDIR}/debug")
endif()

# First pass now, for everything but the prefix, which the second pass, at
# install time, writes in place of @CMAKE_INSTALL_PREFIX@.
function(simulation_install_pc_file name libdir component)
  set(simulation_pc_prefix "@CMAKE_INSTALL_PREFIX@")
  set(simulation_pc_libdir "${libdir}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/simulation.pc.in"
    "${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc.in" @ONLY)
  # Written straight to its place: two installs of one build tree into two
  # prefixes at once must not share a file.
  set(destination "\${CMAKE_INSTALL_PREFIX}/${simulation_pc_dir}/${name}.pc")
  install(CODE "message(STATUS \"Installing: \$ENV{DESTDIR}${destination}\")
    configure_file(\"${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc.in\" \"\$ENV{DESTDIR}${destination}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\$ENV{DESTDIR}${destination}\")"
    COMPONENT ${component})
endfunction()
simulation_install_pc_file(simulation "${CMAKE_INSTALL_LIBDIR}" development)

install(FILES "${PROJECT_SOURCE_DIR}/README.md"
  DESTINATION ${simulation_doc_dir}
  COMPONENT development)

# Debian's documentation of a package: the licence in machine-readable form
# and the changelog compressed with `gzip -9n` (no name or time inside, so the
# same sources give the same package); and the launcher's manual page.
function(simulation_gzip source output)
  get_filename_component(name "${output}" NAME)
  string(REGEX REPLACE "\\.gz$" "" uncompressed "${output}")
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${uncompressed}"
    COMMAND "${SIMULATION_GZIP}" -9nf "${uncompressed}"
    DEPENDS "${source}"
    COMMENT "Compressing ${name}"
    VERBATIM)
endfunction()
install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/copyright"
  DESTINATION ${simulation_doc_dir}
  COMPONENT development)
if(NOT WIN32)
  find_program(SIMULATION_GZIP gzip REQUIRED)
  set(simulation_packaging_dir "${PROJECT_BINARY_DIR}/packaging")
  simulation_gzip("${PROJECT_SOURCE_DIR}/packaging/debian/changelog" "${simulation_packaging_dir}/changelog.gz")
  simulation_gzip("${PROJECT_SOURCE_DIR}/docs/man/simulation-submit.1" "${simulation_packaging_dir}/simulation-submit.1.gz")
  add_custom_target(simulation_packaging_files ALL
    DEPENDS "${simulation_packaging_dir}/changelog.gz" "${simulation_packaging_dir}/simulation-submit.1.gz")
  install(FILES "${simulation_packaging_dir}/changelog.gz"
    DESTINATION ${simulation_doc_dir}
    COMPONENT development)
  install(FILES "${simulation_packaging_dir}/simulation-submit.1.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
    COMPONENT development)
endif()

if(SIMULATION_DEBUG_PACKAGE)
  if(MSVC)
    message(FATAL_ERROR "SIMULATION_DEBUG_PACKAGE is for GCC and Clang")
  endif()
  # Debug information changes no instruction: both copies are one build.
  target_compile_options(simulation_part_settings INTERFACE -g)
  find_program(SIMULATION_STRIP NAMES ${CMAKE_STRIP} strip REQUIRED)
  set(simulation_debug_targets "")
  foreach(archive IN LISTS simulation_archives)
    install(CODE "execute_process(COMMAND \"${SIMULATION_STRIP}\" --strip-debug
        --remove-section=.comment --remove-section=.note --enable-deterministic-archives
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${archive}>\"
      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"strip failed on the installed $<TARGET_FILE_NAME:${archive}> (\${status})\")
      endif()"
      COMPONENT development)

    install(FILES $<TARGET_FILE:${archive}>
      DESTINATION ${SIMULATION_DEBUG_LIBDIR}
      COMPONENT debug)
    get_target_property(export_name ${archive} EXPORT_NAME)
    string(APPEND simulation_debug_targets "
set(simulation_debug_archive \"\${_IMPORT_PREFIX}/${SIMULATION_DEBUG_LIBDIR}/$<TARGET_FILE_NAME:${archive}>\")
foreach(simulation_config IN ITEMS DEBUG RELWITHDEBINFO)
  set_property(TARGET simulation::${export_name} APPEND PROPERTY IMPORTED_CONFIGURATIONS \${simulation_config})
  set_target_properties(simulation::${export_name} PROPERTIES
    IMPORTED_LINK_INTERFACE_LANGUAGES_\${simulation_config} \"CXX\"
    IMPORTED_LOCATION_\${simulation_config} \"\${simulation_debug_archive}\")
endforeach()
list(APPEND _cmake_import_check_targets simulation::${export_name})
list(APPEND _cmake_import_check_files_for_simulation::${export_name} \"\${simulation_debug_archive}\")
")
  endforeach()
  # A consumer built as Debug or RelWithDebInfo links the copies with debug
  # information: simulationTargets.cmake reads every simulationTargets-*.cmake
  # beside it, so this file adds those two configurations to the archives.
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/simulationTargets-debug.cmake" CONTENT
"# The library with its debug information (package ${SIMULATION_DEBUG_PACKAGE_NAME}),
# for the consumers built as Debug or RelWithDebInfo.
${simulation_debug_targets}unset(simulation_debug_archive)
unset(simulation_config)
")
  install(FILES "${PROJECT_BINARY_DIR}/simulationTargets-debug.cmake"
    DESTINATION ${SIMULATION_CONFIG_DIR}
    COMPONENT debug)
  simulation_install_pc_file(simulation-debug "${SIMULATION_DEBUG_LIBDIR}" debug)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/copyright"
    DESTINATION ${simulation_debug_doc_dir}
    COMPONENT debug)
  # Tells lintian that the archive keeps its debug information on purpose.
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/libsimulation-dbg.lintian-overrides"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
    RENAME ${SIMULATION_DEBUG_PACKAGE_NAME}
    COMPONENT debug)
  install(FILES "${simulation_packaging_dir}/changelog.gz"
    DESTINATION ${simulation_debug_doc_dir}
    COMPONENT debug)
endif()

# Debian packages of the same files: `cpack -G DEB` in a build tree, or the
# `library` workflow preset, which configures with the prefix /usr that a
# package installs into and with SIMULATION_DEBUG_PACKAGE on.
set(CPACK_PACKAGE_NAME "${SIMULATION_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "The simulation developers")
set(CPACK_PACKAGE_CONTACT "${SIMULATION_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SIMULATION_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "libdevel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# simulation-submit and the plot script are Python 3; the plot script needs
# matplotlib, and the printers gdb.
if(WIN32)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libboost-context-dev, python3")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-matplotlib, gdb, slurm-client")
# Each package's description starts with its own synopsis line. CPack's DEB
# generator would put the summary before it unless the summary is CPack's
# default, hence that default here.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "process-oriented discrete-event simulation library for C++20
Processes whose bodies run on threads of their own (or on fibers) take
turns in simulated time, ordered by a sequencing set. The library also has
two-way lists, random drawing and independent streams, histograms,
counted and priority resources, stores, levels and events, statistics
collectors and replications with confidence intervals.
.
This package holds the static libraries, their headers, the CMake package
(find_package(simulation CONFIG)), the pkg-config file, the cluster
launcher simulation-submit, the plot script and the GDB printers.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME "${SIMULATION_PACKAGE_NAME}")
set(CPACK_DEBIAN_DEVELOPMENT_FILE_NAME DEB-DEFAULT)
if(SIMULATION_DEBUG_PACKAGE)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL development debug)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME "${SIMULATION_DEBUG_PACKAGE_NAME}")
  set(CPACK_DEBIAN_DEBUG_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION "debug")
  set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "${SIMULATION_PACKAGE_NAME} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEBUG_PACKAGE_SUGGESTS "gdb")
  set(CPACK_DEBIAN_DEBUG_DESCRIPTION "process-oriented discrete-event simulation library for C++20 (debug information)
The static libraries of libsimulation-dev with their debug information, so
that a debugger, and the GDB printers of libsimulation-dev, can read the
library's types and variables in a program linked with it. A consumer
built as Debug or RelWithDebInfo with find_package(simulation CONFIG)
links it; pkg-config knows it as simulation-debug.")
else()
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION}")
endif()
include(CPack)
