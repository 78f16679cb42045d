#pragma once

// Sizes of the stress tests. They are chosen so that CTest finishes them in
// seconds; SIMULATION_STRESS_SCALE in the environment multiplies them for a
// longer soak (SIMULATION_STRESS_SCALE=20 runs twenty times as much; CTest
// stops each test after 120 seconds, so run the test program itself for a
// long one: SIMULATION_STRESS_SCALE=20 reliability_tests). Under a
// sanitizer every hand-over costs many times more, and ThreadSanitizer keeps
// a limited number of threads, so the build's sanitizer cuts them down.
// Under an emulator (SIMULATION_UNDER_EMULATOR=1, set for the Windows programs
// run under Wine) a hand-over costs up to milliseconds: a tenth of the
// ThreadSanitizer sizes.

#include "under_emulator.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#ifndef SIMULATION_TEST_SANITIZER
#define SIMULATION_TEST_SANITIZER ""
#endif

namespace sim::reliability {

enum class Sanitizer { none, address, thread };

constexpr Sanitizer buildSanitizer()
{
    constexpr std::string_view name = SIMULATION_TEST_SANITIZER;
    if (name == "address")
        return Sanitizer::address;
    if (name == "thread")
        return Sanitizer::thread;
    return Sanitizer::none;
}

inline double stressScale()
{
    const char* text = std::getenv("SIMULATION_STRESS_SCALE");
    if (text == nullptr)
        return 1.0;
    double scale = std::atof(text);
    return scale > 0 ? scale : 1.0;
}

using sim::testing::underEmulator;

// A size for this build: `plain` without a sanitizer, the others under one,
// each multiplied by the soak scale and never below 1.
inline long stressSize(long plain, long underAddress, long underThread)
{
    long base = plain;
    if (underEmulator())
        base = underThread / 10;
    else if (buildSanitizer() == Sanitizer::address)
        base = underAddress;
    else if (buildSanitizer() == Sanitizer::thread)
        base = underThread;
    return std::max(1L, static_cast<long>(static_cast<double>(base) * stressScale()));
}

} // namespace sim::reliability
