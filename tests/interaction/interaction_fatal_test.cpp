// The waits that cannot go on: each must end the program with exit status 70
// and say why on standard error, rather than hang. Each case runs in a child
// process started afresh (the thread-safe death-test style).

#include <simulation/event.h>
#include <simulation/level.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/priority_store.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/store.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "fatal_case.h"
#include "case_name.h"
#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

using testing::FatalCase;

// The fixture adds nothing to FatalRun except a suite name; its parameter is one FatalCase, made
// of a name, a model to run and the text expected in the message.
class InteractionFatal : public testing::FatalRun {};

// One body serves every case, so a further fatal wait needs only a new row in fatalCases.
TEST_P(InteractionFatal, EndsTheRunWithAMessage)
{
    expectFatal(GetParam());
}

// The expected text may stop before the message does: the last two rows end at "gets ran", where
// the row of the filter that puts goes on to say what a filter may not do.
const FatalCase fatalCases[] = {
    {"a_put_into_a_full_store_without_a_limit_with_nobody_else_scheduled",
        [] {
            runSimulation([](Simulation&) {
                // Room for one item: the first put fills the store and the second has to wait. The
                // main block is the only process, so nobody could ever take an item out and make
                // room.
                Store<int> s(1);
                s.put(1);
                s.put(2);
            });
        },
        "deadlock: Simulation waits for room in a store with no time limit, and no other process is scheduled"},

    {"an_event_waited_for_without_a_limit_by_the_last_scheduled_process",
        [] {
            // The event and the process are declared outside the run, the event first, so both
            // outlive the run and the event outlives the process whose body refers to it.
            Event e;
            ScriptedProcess a([&](ScriptedProcess&) { e.wait(); });
            a.setName("A");
            runSimulation([&](Simulation& main) {
                a.activateAt(1);
                // With main passive, A is alone in the schedule when it starts at 1, so its wait
                // leaves nobody who could trigger the event. The message names A, which is why the
                // name is set above.
                main.passivate();
            });
        },
        "deadlock: A waits for an event with no time limit, and no other process is scheduled"},

    {"a_level_get_while_no_process_is_current",
        [] {
            runSimulation([](Simulation& main) {
                Level l;
                // Main is the only process, so after this call none is current, though the block's
                // code still goes on. The limit of 5 on the get does not help, because a wait
                // needs a current process to suspend.
                main.passivate();
                l.get(1, 5);
            });
        },
        "deadlock: an amount of a level wanted, but no process is current to wait for it"},

    {"a_wait_from_a_thread_that_is_not_the_current_process",
        [] {
            runSimulation([](Simulation&) {
                Event e;
                // Main is the current process, but it is blocked in join while another host thread
                // makes the call. The limit of 1 does not make this a wait that gives up: the
                // calling thread is no process that could be suspended.
                std::thread other([&] { e.wait(1); });
                other.join();
            });
        },
        "an event wanted by a thread that is not the current process's"},

    {"a_priority_service_while_no_process_is_current",
        [] {
            runSimulation([](Simulation& main) {
                PriorityResource r(1);
                main.passivate();
                // The 5 is the length of the service and not a limit on waiting; the next case
                // makes the same call, and its message says that there is no time limit. The one
                // unit is free here, and the call is fatal all the same.
                r.use(1, 5);
            });
        },
        "units of a priority resource wanted, but no process is current"},

    {"a_priority_service_without_a_limit_by_the_last_scheduled_process",
        [] {
            runSimulation([](Simulation&) {
                PriorityResource r(1);
                // Main takes the only unit and then asks for one more, so it would wait for a
                // release that only it could make.
                r.acquire(1);
                r.use(1, 5);
            });
        },
        "deadlock: Simulation waits for units of a priority resource with no time limit, and no other process is "
        "scheduled"},

    {"a_priority_acquire_while_no_process_is_current_even_with_units_free",
        [] {
            runSimulation([](Simulation& main) {
                PriorityResource r(1);
                main.passivate();
                // Nothing would have to be waited for, since the unit is free; a priority resource
                // still wants a current process to give it to.
                r.acquire(1);
            });
        },
        "units of a priority resource wanted, but no process is current"},

    {"an_acquire_without_a_limit_by_the_main_block_alone",
        [] {
            runSimulation([](Simulation&) {
                // A resource with no units makes the very first acquire wait. Passing forever as
                // the limit counts as having no limit, so this is reported as a deadlock.
                Resource r(0);
                r.acquire(1, forever);
            });
        },
        "deadlock: Simulation waits for 1 unit of a resource with 0 free, and no other process is scheduled"},

    // A local of a destroyed body whose destructor activates another
    // process: the stop request that unwinds the body cannot be thrown once
    // more from there, and the activation may not be made for a stopped body.
    {"a_scheduling_call_from_a_destructor_as_a_destroyed_body_unwinds",
        [] {
            runSimulation([](Simulation& main) {
                ScriptedProcess partner;
                struct WakesOnExit {
                    Process& partner;
                    ~WakesOnExit() { partner.activateNow(); }
                };
                auto w = std::make_unique<ScriptedProcess>([&](ScriptedProcess& self) {
                    // The guard is built when W starts at 0 and is still alive in the hold until
                    // 10, so destroying W at 1 runs its destructor while the body unwinds.
                    WakesOnExit guard{partner};
                    self.hold(10);
                });
                w->setName("W");
                w->activateAt(0);
                main.hold(1);
                // Destroying W in the middle of its hold is what unwinds the body. The partner is
                // declared before W and so still exists when the guard reaches for it.
                w.reset();
            });
        },
        "W was destroyed, and a destructor run as its body unwound made a scheduling call; a stopped body may not "
        "act any more"},

    // A destructor may give back, trigger, put and get for a destroyed body
    // (for its destroyer), but not wait: the stopped body cannot be suspended.
    {"a_wait_from_a_destructor_as_a_destroyed_body_unwinds",
        [] {
            runSimulation([](Simulation& main) {
                Level level;
                struct TakesOnExit {
                    Level& level;
                    // The level is empty, so this get cannot be served at once and would have to
                    // wait. That is what makes it fatal; the limit of 5 does not change it.
                    ~TakesOnExit() { level.get(1, 5); }
                };
                auto w = std::make_unique<ScriptedProcess>([&](ScriptedProcess& self) {
                    TakesOnExit guard{level};
                    self.hold(10);
                });
                w->setName("W");
                w->activateAt(0);
                main.hold(1);
                w.reset();
            });
        },
        "W was destroyed, and a destructor run as its body unwound would wait for an amount of a level; a stopped "
        "body may not wait"},

    // A filter runs while its store is looked at; one that changes the store,
    // or that gives up the processor so that a wait on the store ends, would
    // leave it inconsistent.
    {"a_store_filter_that_puts_into_its_store",
        [] {
            runSimulation([](Simulation& main) {
                Store<int> s;
                // The getter finds the store empty at 0 and waits, so its filter first has an item
                // to look at when main puts 1 at time 1. The filter then calls put on the same
                // store while that item is being offered.
                ScriptedProcess getter([&](ScriptedProcess&) { s.get(forever, [&](const int&) { return s.put(2); }); });
                getter.activateAt(0);
                main.hold(1);
                s.put(1);
            });
        },
        "a store was used, or a wait on it ended, while a filter of one of its gets ran: a filter may neither wait "
        "nor change the store"},

    {"a_priority_store_filter_that_gets_from_its_store",
        [] {
            runSimulation([](Simulation&) {
                PriorityStore<int> s;
                s.put(1, Priority{2});
                // The item is already there, so the filter runs inside this get, on the main
                // block, with no second process needed. Both gets have a limit of 0, so it is the
                // use of the store that is fatal here and not a wait.
                s.get(0, [&](const int&) { return s.get(0).has_value(); });
            });
        },
        "a store was used, or a wait on it ended, while a filter of one of its gets ran"},

    {"a_store_filter_that_holds_while_another_get_gives_up",
        [] {
            runSimulation([](Simulation& main) {
                Store<int> s;
                ScriptedProcess slow([&](ScriptedProcess&) {
                    s.get(forever, [&](const int&) {
                        // The put at 1 sets this filter running, and it holds until 2. The other
                        // get began at 0 with a limit of 1.5, so its wait ends at 1.5, in the
                        // middle of the filter's look at the store.
                        current()->hold(1);
                        return true;
                    });
                });
                ScriptedProcess brief([&](ScriptedProcess&) { s.get(1.5); });
                slow.activateAt(0);
                brief.activateAt(0);
                main.hold(1);
                s.put(1);
                main.hold(5);
            });
        },
        "a store was used, or a wait on it ended, while a filter of one of its gets ran"},
};

// GoogleTest needs the names of parameterized tests to be unique and made of letters, digits and
// underscores, so keep to that when naming a row.
INSTANTIATE_TEST_SUITE_P(Cases, InteractionFatal, ::testing::ValuesIn(fatalCases),
    sim::testing::CaseName{});

} // namespace
} // namespace sim
