#pragma once

// The trace and the cast of a resource scenario: lines of
// "<time text> <who>: <what>", processes with a body given as a function, and
// texts of a resource's state and of the sequencing set.

#include <simulation/event_notice.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel_fixtures.h"
#include "list_snapshot.h"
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

// The names in a list, joined by " | ", after checking that the list reads
// the same both ways and that every element knows it is in it.
inline std::string names(const Head& head)
{
    std::vector<std::string> forward = namesForward(head);
    EXPECT_EQ(forward, namesBackward(head)) << "the list reads differently backwards";
    std::string text;
    for (Link* l = head.first(); l != nullptr; l = l->suc()) {
        EXPECT_EQ(l->owner(), &head) << l->getName() << " does not know its list";
        if (!text.empty())
            text += " | ";
        text += l->getName();
    }
    return text;
}

// "free <n>, waiting '<names>'".
inline std::string state(const Resource& r)
{
    return "free " + std::to_string(r.available()) + ", waiting '" + names(r.waiting()) + "'";
}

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

// A body that only says that it ran.
inline ScriptedProcess::Body says(Trace& trace, const std::string& what = "runs")
{
    return [&trace, what](ScriptedProcess& self) { trace(self.getName(), what); };
}

} // namespace sim::testing
