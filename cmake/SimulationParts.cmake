# The library's parts. Each folder (lists, kernel, random, statistics,
# monitoring, interaction, experiments) is compiled as an OBJECT library of
# its own, simulation_<part>, that sees the public headers of the parts it
# names and no others, so that an include of a part above it fails to
# compile. The objects of the parts make the two archives (CMakeLists.txt):
# simulation_core, all but the experiment layer, and
# simulation_experiment_layer; the part targets are how the library is
# built, the archives and the umbrella `simulation` what it exports.
#
#   lists <- kernel <- random
#            kernel <- statistics <- monitoring
#            kernel, statistics, monitoring, lists <- interaction
#            kernel, random, statistics <- experiments
#
# (a <- b: b may include a's headers). A part's own folder holds its private
# headers; a part above may reach them only by naming them (INTERNAL below):
# the waiting objects, the generator and the trace writer work through the
# kernel's internals, the trace writer, the time series and the result tables
# write the CSV fields of statistics/csv.h.

# What every part is compiled with: the standard, the top folder (config.h),
# the thread library and, where the compiler has it, stack probing (which the
# models get from the umbrella target too: kernel/CMakeLists.txt).
add_library(simulation_part_settings INTERFACE)
target_include_directories(simulation_part_settings INTERFACE "${PROJECT_SOURCE_DIR}/include")
target_compile_features(simulation_part_settings INTERFACE cxx_std_20)
target_link_libraries(simulation_part_settings INTERFACE Threads::Threads)

# simulation_add_part(<part> [ARCHIVE <target>] SOURCES <files>...
#                     [PUBLIC <parts>...] [PRIVATE <parts>...] [INTERNAL <parts>...])
# Called in the part's folder. ARCHIVE: the archive that gets its objects
# (simulation_core by default); PUBLIC: the parts whose headers its own
# headers include; PRIVATE: those only its sources include; INTERNAL: the
# parts whose private headers (their folders) its sources include.
function(simulation_add_part part)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ARCHIVE" "SOURCES;PUBLIC;PRIVATE;INTERNAL")
  if(NOT arg_ARCHIVE)
    set(arg_ARCHIVE simulation_core)
  endif()
  set(target simulation_${part})
  add_library(${target} OBJECT ${arg_SOURCES})
  target_include_directories(${target}
    PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
    PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC simulation_part_settings)
  foreach(below IN LISTS arg_PUBLIC)
    target_link_libraries(${target} PUBLIC simulation_${below})
  endforeach()
  foreach(below IN LISTS arg_PRIVATE)
    target_link_libraries(${target} PRIVATE simulation_${below})
  endforeach()
  foreach(below IN LISTS arg_INTERNAL)
    target_link_libraries(${target} PRIVATE simulation_${below} simulation_${below}_internals)
  endforeach()
  simulation_set_warnings(${target})
  # A part's private headers, for the parts above that name it INTERNAL.
  add_library(${target}_internals INTERFACE)
  target_include_directories(${target}_internals INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_sources(${arg_ARCHIVE} PRIVATE $<TARGET_OBJECTS:${target}>)
  set_property(GLOBAL APPEND PROPERTY SIMULATION_PARTS ${target})
endfunction()

# simulation_library_copy(<name> [DEFINITIONS <definitions>...]): one static
# library like the umbrella `simulation`, compiled again from every part's
# sources, each part with its own include directories, definitions and
# options, plus the definitions given (the benchmarks' copy with the trace's
# hooks compiled out). Called after every part is added.
function(simulation_library_copy name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEFINITIONS")
  add_library(${name} STATIC)
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  get_property(parts GLOBAL PROPERTY SIMULATION_PARTS)
  foreach(part IN LISTS parts)
    get_target_property(sources ${part} SOURCES)
    get_target_property(source_dir ${part} SOURCE_DIR)
    list(FILTER sources EXCLUDE REGEX "\\.h$")
    list(TRANSFORM sources PREPEND "${source_dir}/")
    set(copy ${name}_${part})
    add_library(${copy} OBJECT ${sources})
    target_compile_definitions(${copy} PRIVATE ${arg_DEFINITIONS} $<TARGET_PROPERTY:${part},COMPILE_DEFINITIONS>)
    target_include_directories(${copy} PRIVATE $<TARGET_PROPERTY:${part},INCLUDE_DIRECTORIES>)
    target_compile_options(${copy} PRIVATE $<TARGET_PROPERTY:${part},COMPILE_OPTIONS>)
    target_compile_features(${copy} PRIVATE cxx_std_20)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${copy}>)
  endforeach()
  foreach(archive IN ITEMS simulation_core simulation_experiment_layer)
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${archive},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_compile_options(${name} INTERFACE $<TARGET_PROPERTY:simulation_core,INTERFACE_COMPILE_OPTIONS>)
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_link_libraries(${name} PUBLIC Threads::Threads)
  if(WIN32)
    target_link_libraries(${name} PUBLIC synchronization)
  else()
    target_link_libraries(${name} PUBLIC Boost::context)
  endif()
endfunction()
