#pragma once

// The trace and the cast of a scenario test: lines of
// "<time text> <who>: <what>", processes with a body given as a function, and
// the sequencing set as text.

#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kernel_fixtures.h"
#include "sqs_invariants.h"

namespace sim::testing {

using Lines = std::vector<std::string>;

// Each line checks that the sequencing set is still sound.
struct Trace {
    void operator()(const std::string& who, const std::string& what)
    {
        lines.push_back(timeText(time()) + " " + who + ": " + what);
        EXPECT_TRUE(sequencingSetIsSound()) << "at " << lines.back();
    }
    Lines lines;
};

// The processes of one scenario, named; destroyed with the cast.
struct Cast {
    ScriptedProcess& make(const std::string& name, ScriptedProcess::Body body = {})
    {
        processes.push_back(std::make_unique<ScriptedProcess>(std::move(body)));
        processes.back()->setName(name);
        return *processes.back();
    }
    std::vector<std::unique_ptr<ScriptedProcess>> processes;
};

// The sequencing set as "name@time" words.
inline std::string order()
{
    std::string text;
    for (Link* l = first(SQS); l != nullptr; l = l->suc()) {
        auto* notice = static_cast<EventNotice*>(l);
        if (!text.empty())
            text += ' ';
        text += notice->proc()->getName();
        text += '@';
        text += timeText(notice->evtime());
    }
    return text;
}

// A body that only says that it ran.
inline ScriptedProcess::Body says(Trace& trace, const std::string& what = "runs")
{
    return [&trace, what](ScriptedProcess& self) { trace(self.getName(), what); };
}

// One scenario: a small model, run as the main program of a main block, and
// the exact trace that it must leave.
struct Scenario {
    const char* name;
    std::function<void(Simulation&, Trace&, Cast&)> run;
    Lines expected;
    friend void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }
};

// Runs the scenario's model; its processes are destroyed when it returns.
inline Lines traceOf(const Scenario& scenario)
{
    Trace trace;
    runSimulation([&](Simulation& main) {
        Cast cast;
        scenario.run(main, trace, cast);
    });
    return trace.lines;
}

} // namespace sim::testing
