// The runs that a resource cannot let go on: each must end the program with
// exit status 70 and say why on standard error, rather than hang, spin or go
// on without the units. Each case runs in a child process started afresh
// (the thread-safe death-test style), as the model's threads require.

#include <simulation/main_block.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "case_name.h"
#include "fatal_case.h"
#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

using testing::FatalCase;

class ResourceFatal : public testing::FatalRun {};

TEST_P(ResourceFatal, EndsTheRunWithAMessage)
{
    expectFatal(GetParam());
}

const FatalCase fatalCases[] = {
    {"the_holder_ends_without_releasing_while_the_main_block_waits",
        [] {
            runSimulation([](Simulation& main) {
                Resource r(1);
                ScriptedProcess holder([&](ScriptedProcess& self) {
                    r.acquire(1);
                    self.hold(5);
                });
                holder.setName("H");
                holder.activateAt(1);
                main.hold(2);
                r.acquire(1); // the holder is still scheduled: the block waits
            });
        },
        "the run cannot go on: H ended its body at time 6\\. and no process is scheduled, but the main program "
        "has not returned; Simulation waits in Head "},

    {"the_main_block_alone_waits",
        [] {
            runSimulation([](Simulation&) {
                Resource r(1);
                r.acquire(2);
            });
        },
        "deadlock: Simulation waits for 2 units of a resource with 1 free, and no other process is scheduled to "
        "release any"},

    {"the_last_scheduled_process_waits",
        [] {
            Resource r(0);
            ScriptedProcess a([&](ScriptedProcess&) {
                r.release(1); // nobody waits: only the count rises
                r.acquire(3);
            });
            a.setName("A");
            runSimulation([&](Simulation& main) {
                a.activateAt(1);
                main.passivate(); // A runs, and is then the only scheduled process
            });
        },
        "deadlock: A waits for 3 units of a resource with 1 free, and no other process is scheduled"},

    {"a_shortage_while_no_process_is_current",
        [] {
            runSimulation([](Simulation& main) {
                Resource r(0);
                main.passivate();
                r.acquire(1);
            });
        },
        "deadlock: 1 unit of a resource with 0 free wanted, but no process is current"},

    {"a_shortage_met_by_a_thread_that_is_not_the_current_process",
        [] {
            runSimulation([](Simulation&) {
                Resource r(0);
                std::thread other([&] { r.acquire(2); });
                other.join();
            });
        },
        "2 units of a resource with 0 free wanted by a thread that is not the current process's"},

    {"a_waiter_activated_after_its_resource_was_destroyed",
        [] {
            runSimulation([](Simulation& main) {
                auto r = std::make_unique<Resource>(0);
                ScriptedProcess a([&](ScriptedProcess&) { r->acquire(1); });
                a.setName("A");
                a.activateAt(0);
                main.hold(1);
                r.reset();
                a.activateAt(time());
                main.hold(1);
            });
        },
        "A was activated while it waited for units of a resource that has been destroyed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResourceFatal, ::testing::ValuesIn(fatalCases),
    sim::testing::CaseName{});

} // namespace
} // namespace sim
