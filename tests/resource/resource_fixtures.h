#pragma once

// Texts of a resource's state for resource scenarios; the trace and the cast
// come from scenario_trace.h.

#include <simulation/event_notice.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "list_snapshot.h"
#include "scenario_trace.h"

namespace sim::testing {

// "free <n>, waiting '<names>'".
inline std::string state(const Resource& r)
{
    return "free " + std::to_string(r.available()) + ", waiting '" + names(r.waiting()) + "'";
}


inline std::string yesNo(bool value) { return value ? "yes" : "no"; }

// A body that asks r for n units, saying so before and after.
inline ScriptedProcess::Body wants(Trace& trace, Resource& r, int n)
{
    return [&trace, &r, n](ScriptedProcess& self) {
        trace(self.getName(), "asks " + std::to_string(n));
        r.acquire(n);
        trace(self.getName(), "got " + std::to_string(n) + ", free " + std::to_string(r.available()));
    };
}

} // namespace sim::testing
