// Conditions over events, process ends and timeouts, scenario by scenario:
// which fired, when, and what an interrupt or a destruction does to them.

#include <simulation/condition.h>
#include <simulation/event.h>
#include <simulation/main_block.h>
#include <simulation/process_handle.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "interaction_texts.h"
#include "special_values.h"

namespace sim {
namespace {

using namespace sim::testing;

// Runs small models that wait on several things at once with waitAny and waitAll, and checks when
// and in what order the waits end. A table row holds a name, a model and the trace lines it must
// leave; the parameterised test plays one row through traceOf and compares the whole list, so an
// extra, missing or reordered line fails. waitAny answers the position in its list of what fired,
// counted from 0, or -1 when nothing did; waitAll answers yes or no.
class ConditionScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(ConditionScenario, FollowsTheRules)
{
    EXPECT_EQ(traceOf(GetParam()), GetParam().expected);
}

// A process that ends at time t.
ProcessHandle endsAt(Simulation& main, double t)
{
    // The body is empty, so the process ends as soon as it gets to run at t.
    return main.startAt(t, [](Process&) {});
}

using testing::notANumber;

// The number that opens an expected line is the absolute simulated time, while a Timeout and a
// wait's limit count from the moment that wait begins.
const Scenario conditionScenarios[] = {
    {"any_of_answers_what_fired_first_an_event_a_process_end_or_a_timeout",
        [](Simulation& main, Trace& trace, Cast&) {
            Event e("E");
            ProcessHandle p = endsAt(main, 3);
            main.startAt(5, [&](Process&) { e.trigger(); });
            for (int round = 0; round < 3; ++round) {
                // Round one starts at 0 and its timeout is due first, at 2. Round two starts at 2,
                // and p ends at 3, before the new timeout at 4. Round three starts at 3: its
                // timeout and the trigger both fall at 5, and the event is the one answered.
                int first = waitAny({e, p, Timeout{2}});
                trace("main", "fired " + std::to_string(first));
                // An ended process would answer again at once in the next round; an empty handle
                // never fires, yet keeps the later positions unchanged.
                if (first == 1)
                    p = ProcessHandle();
            }
        },
        {"2. main: fired 2", "3. main: fired 1", "5. main: fired 0"}},

    {"what_fired_already_answers_at_once_the_first_in_the_list",
        [](Simulation& main, Trace& trace, Cast&) {
            Event e;
            ProcessHandle p = main.start([](Process&) {});
            // Lets p run and end, so that both p and e have fired before the first wait looks at
            // them.
            main.hold(1);
            e.trigger();
            trace("main", "any " + std::to_string(waitAny({Timeout{4}, e, p})) + ", any " +
                    std::to_string(waitAny({Timeout{4}, p, e})) + ", timeout 0 " +
                    std::to_string(waitAny({e, Timeout{0}}, 0)) + ", not a number " +
                    std::to_string(waitAny({Timeout{notANumber}})) + ", all " + yesNo(waitAll({e, p})) +
                    ", all of none " + yesNo(waitAllOf(std::vector<Awaitable>{})));
        },
        {"1. main: any 1, any 1, timeout 0 0, not a number 0, all yes, all of none yes"}},

    {"the_limit_ends_a_wait_before_a_later_timeout_and_a_timeout_at_the_limit_fires",
        [](Simulation& /*main*/, Trace& trace, Cast&) {
            Event e;
            trace("main", "limit 1: " + std::to_string(waitAny({e, Timeout{3}}, 1)));
            // This wait begins at 1, so the timeout and the limit both fall at 4; the timeout
            // counts as fired and position 1 is answered, not -1.
            trace("main", "limit 3: " + std::to_string(waitAny({e, Timeout{3}}, 3)));
            // Neither an empty handle nor an infinite timeout can ever fire, so this wait answers
            // -1 at once, still at time 4, although it has no limit.
            trace("main", "limit 0: " + std::to_string(waitAny({e, Timeout{3}}, 0)) + ", nothing: " +
                    std::to_string(waitAny({ProcessHandle(), Timeout{std::numeric_limits<double>::infinity()}})));
        },
        {"1. main: limit 1: -1", "4. main: limit 3: 1", "4. main: limit 0: -1, nothing: -1"}},

    {"an_interrupt_ends_any_of_with_minus_one_and_leaves_its_flag",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Event e;
            auto& w = cast.make("W", [&](ScriptedProcess& self) {
                int first = waitAny({e, Timeout{10}});
                trace("W", "got " + std::to_string(first) + ", " + interruptState(self));
            });
            w.activateNow();
            main.hold(2);
            w.interrupt(3);
            main.hold(20);
        },
        {"2. W: got -1, interrupted yes cause 3"}},

    {"an_event_destroyed_or_a_process_destroyed_before_its_end_ends_the_wait",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto e = std::make_unique<Event>();
            auto& victim = cast.make("V", [](ScriptedProcess& self) { self.passivate(); });
            victim.activateNow();
            ProcessHandle v(victim);
            main.start([&](Process&) { trace("A", "event gone: " + std::to_string(waitAny({*e, Timeout{9}}))); });
            main.start([&](Process&) { trace("B", "process gone: " + yesNo(waitAll({v, Timeout{1}}))); });
            main.hold(2);
            // Main keeps the processor through both destructions, so its own line comes first. A
            // is placed right behind main, then V's destruction places B right behind main too,
            // ahead of A; hence B is traced before A.
            e.reset();
            cast.processes.clear();
            trace("main", "destroyed both, done " + yesNo(v.done()));
            main.hold(1);
            // A process destroyed before its end does not count as fired, and the wait does not
            // fall back on the timeout: it answers -1 at 3 instead of 1 at 4.
            trace("main", "then any " + std::to_string(waitAny({v, Timeout{1}})));
        },
                // Each destruction wakes its waiter right behind the destroyer.
        {"2. main: destroyed both, done yes", "2. B: process gone: no", "2. A: event gone: -1", "3. main: then any -1"}},

    {"all_of_waits_for_the_timeouts_first_then_for_every_event_and_end_together",
        [](Simulation& main, Trace& trace, Cast&) {
            Event e("E");
            ProcessHandle p = endsAt(main, 3);
            main.startAt(2, [&](Process& self) {
                e.trigger();
                self.hold(2);
                // The event is untriggered again at 4, before the timeout at 5 lets the all-of
                // look at it. Having fired at 2 is therefore not enough, and the wait lasts until
                // the second trigger at 6.
                e.reset();
                trace("resetter", "reset");
                self.hold(2);
                e.trigger();
                trace("resetter", "triggered again");
            });
            bool all = waitAll({e, p, Timeout{5}});
            trace("main", "all " + yesNo(all));
        },
        {"4. resetter: reset", "6. resetter: triggered again", "6. main: all yes"}},

    {"all_of_gives_up_at_the_limit_even_when_a_timeout_is_due_later",
        [](Simulation& /*main*/, Trace& trace, Cast&) {
            Event e;
            e.trigger();
            trace("main", "before the timeout: " + yesNo(waitAll({e, Timeout{5}}, 2)));
            e.reset();
            // The limit covers the whole call: begun at 2, it gives up at 5, not three units after
            // its timeout at 3.
            trace("main", "event never: " + yesNo(waitAll({e, Timeout{1}}, 3)));
        },
        {"2. main: before the timeout: no", "5. main: event never: no"}},

    {"several_conditions_on_one_end_run_in_the_order_they_began_behind_the_ending_process",
        [](Simulation& main, Trace& trace, Cast&) {
            ProcessHandle worker = main.start([&](Process& self) {
                self.hold(1);
                trace("worker", "ends");
            });
            main.start([&](Process&) { trace("C1", std::to_string(waitAny({worker}))); });
            main.start([&](Process&) { trace("J", yesNo(worker.join())); });
            main.start([&](Process&) { trace("C2", yesNo(waitAll({worker, worker}))); });
            // Gives the three waiters time to begin at 0, in the order started. The process
            // started next is already scheduled for 1 when the worker ends, yet the waiters are
            // put in ahead of it.
            main.hold(0.5);
            main.startAt(1, [&](Process&) { trace("later", "runs"); });
            main.hold(3);
        },
        {"1. worker: ends", "1. C1: 0", "1. J: yes", "1. C2: yes", "1. later: runs"}},

    // The all-of is woken once, by the last end, in its place among the
    // waits for that end: it began to wait before the join.
    {"all_of_several_ends_is_woken_by_the_last_in_the_order_the_waits_began",
        [](Simulation& main, Trace& trace, Cast&) {
            ProcessHandle first = endsAt(main, 1);
            ProcessHandle last = endsAt(main, 2);
            main.start([&](Process&) { trace("W", "all " + yesNo(waitAll({first, last}))); });
            main.start([&](Process&) { trace("J", "joined " + yesNo(last.join())); });
            main.hold(3);
        },
        {"2. W: all yes", "2. J: joined yes"}},

    {"the_end_of_the_waiting_process_itself_is_not_waited_for",
        [](Simulation& main, Trace& trace, Cast&) {
            Event e("E");
            main.startAt(1, [&](Process&) { e.trigger(); });
            main.start([&](Process& self) {
                const ProcessHandle me(self);
                // A process cannot see its own end while it waits, so all three calls answer at
                // once: the time is still 0 in spite of the limits of 3.
                trace("self", "any alone " + std::to_string(waitAny({me}, 3)) + ", all " + yesNo(waitAll({me})) +
                        ", all with a limit " + yesNo(waitAll({me}, 3)));
                // Beside something that can fire, the own handle is passed over but keeps position
                // 0, so the event answers 1 at time 1 and the timeout below answers 1 at time 3.
                trace("self", "any beside an event " + std::to_string(waitAny({me, e})));
                trace("self", "any beside a timeout " + std::to_string(waitAny({me, Timeout{2}})));
            });
            main.hold(10);
        },
        {"0. self: any alone -1, all no, all with a limit no", "1. self: any beside an event 1",
            "3. self: any beside a timeout 1"}},
};

INSTANTIATE_TEST_SUITE_P(Conditions, ConditionScenario, ::testing::ValuesIn(conditionScenarios), CaseName{});

} // namespace
} // namespace sim
