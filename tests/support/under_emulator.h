#pragma once

// Whether the tests run under an emulator: SIMULATION_UNDER_EMULATOR=1, which
// the Windows test presets set for the programs run under Wine. There a
// hand-over between threads costs up to milliseconds, so heavy tests do less.

#include <cstdlib>
#include <string_view>

namespace sim::testing {

inline bool underEmulator()
{
    const char* text = std::getenv("SIMULATION_UNDER_EMULATOR");
    return text != nullptr && std::string_view(text) == "1";
}

} // namespace sim::testing
