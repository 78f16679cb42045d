#pragma once

// Texts for the interaction scenarios; the trace and the cast come from
// scenario_trace.h.

#include <simulation/process.h>

#include <string>

#include "scenario_trace.h"

namespace sim::testing {

inline std::string yesNo(bool value) { return value ? "yes" : "no"; }

// "interrupted <yes|no> cause <n>".
inline std::string interruptState(const Process& p)
{
    return "interrupted " + yesNo(p.interrupted()) + " cause " + std::to_string(p.interruptCause());
}

// The names of the elements of a list, joined by " | ".
inline std::string queueNames(const Head& head)
{
    std::string text;
    for (Link* l = head.first(); l != nullptr; l = l->suc()) {
        EXPECT_EQ(l->owner(), &head) << l->getName() << " does not know its list";
        if (!text.empty())
            text += " | ";
        text += l->getName();
    }
    return text;
}

} // namespace sim::testing
