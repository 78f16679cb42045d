#pragma once

// Texts for the interaction scenarios; the trace and the cast come from
// scenario_trace.h.

#include <simulation/process.h>

#include <string>

#include "list_snapshot.h"
#include "scenario_trace.h"

namespace sim::testing {

inline std::string yesNo(bool value) { return value ? "yes" : "no"; }

// A time or an amount that the scenario keeps whole, as its trace writes it.
inline std::string wholeText(double value) { return std::to_string(static_cast<int>(value)); }

// "interrupted <yes|no> cause <n>".
inline std::string interruptState(const Process& p)
{
    return "interrupted " + yesNo(p.interrupted()) + " cause " + std::to_string(p.interruptCause());
}

} // namespace sim::testing
