# Warning flags shared by every target of the project: the library, its tests,
# the examples, the demonstration and the benchmarks.
function(simulation_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    # Implicit narrowing and sign changes are where index and count arithmetic
    # goes wrong silently; a shadowed name is usually a copied block.
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic
      -Wconversion -Wsign-conversion -Wshadow)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wuseless-cast)
    endif()
  endif()
  if(SIMULATION_WERROR)
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ON)
  endif()
endfunction()
