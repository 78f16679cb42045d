// Joins and conditions that cannot go on, and an owned process that would
// take units with it: each ends the program with exit status 70 and says
// why on standard error. Each case runs in a child process started afresh.

#include <simulation/condition.h>
#include <simulation/event.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/process_handle.h>

#include <gtest/gtest.h>

#include <thread>

#include "case_name.h"
#include "fatal_case.h"

namespace sim {
namespace {

using testing::FatalCase;

// Checks that runs which cannot go on stop with a message naming the process and the reason. Each
// row pairs a body that starts its own simulation with the text expected on standard error, and
// the parameterised test hands the row to expectFatal.
class ProcessesFatal : public testing::FatalRun {};

TEST_P(ProcessesFatal, EndsTheRunWithAMessage)
{
    expectFatal(GetParam());
}

// The texts are written as patterns, which is why the full stop after the time is escaped.
const FatalCase fatalCases[] = {
    {"an_owned_process_that_ends_its_body_holding_units_of_a_priority_resource",
        [] {
            runSimulation([](Simulation& main) {
                PriorityResource r(2);
                main.start([&](Process& self) {
                    self.setName("Forgetful");
                    self.hold(1);
                    // Never released, so the body returns at time 1 with one of the two units
                    // still held.
                    r.acquire(1);
                });
                main.hold(5);
            });
        },
        "Forgetful ended its body at time 1\\. holding 1 unit of a priority resource"},

    {"a_join_without_a_limit_with_nobody_else_scheduled",
        [] {
            runSimulation([](Simulation& main) {
                Event never;
                ProcessHandle waiter = main.start([&](Process&) { never.wait(5); });
                main.hold(1);
                waiter.get()->setName("Waiter");
                // The waiter's limit of 5 would have woken it at 5. Cancelling it removes that
                // last scheduled process, so nothing is left that could bring about the end main
                // waits for.
                main.cancel(waiter.get());
                waiter.join();
            });
        },
        "deadlock: Simulation waits for the end of Waiter with no time limit, and no other process is scheduled"},

    {"a_join_from_a_plain_thread_while_the_process_has_not_ended",
        [] {
            runSimulation([](Simulation& main) {
                ProcessHandle worker = main.start([](Process& self) { self.hold(10); });
                // The inner join is the handle's, called off the current process; the outer one
                // only waits for the thread.
                std::thread([&] { worker.join(1); }).join();
            });
        },
        "waited for by a thread that is not the current process's; only the current process can wait"},

    {"a_condition_without_a_limit_with_nobody_else_scheduled",
        [] {
            runSimulation([](Simulation&) {
                Event e;
                waitAny({e});
            });
        },
        "deadlock: Simulation waits for a condition with no time limit, and no other process is scheduled"},
};

INSTANTIATE_TEST_SUITE_P(Processes, ProcessesFatal, ::testing::ValuesIn(fatalCases), testing::CaseName{});

} // namespace
} // namespace sim
