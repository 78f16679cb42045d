#pragma once

// Included first by every public header. The headers are C++20 (concepts,
// std::span, designated initializers), so a program compiled for an older
// standard gets this one message and stops here, rather than meeting errors
// in the middle of a header.

#if defined(_MSVC_LANG)
// MSVC keeps __cplusplus at 199711L unless /Zc:__cplusplus is given.
#define SIMULATION_CPLUSPLUS _MSVC_LANG
#else
#define SIMULATION_CPLUSPLUS __cplusplus
#endif

#if SIMULATION_CPLUSPLUS < 202002L
#error "the simulation library needs C++20 or later: compile with -std=c++20 (GCC, Clang) or /std:c++20 (MSVC)"
// A missing header ends the compilation at once (GCC, Clang and MSVC all
// stop there), so that the line above is the only explanation given.
#include <simulation/compilation stops here: C++20 is required>
#endif
