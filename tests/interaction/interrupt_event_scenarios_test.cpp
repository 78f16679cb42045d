// Interrupts and events, scenario by scenario: each runs a small model in a
// main block and compares the trace (time, process, step) with the exact
// sequence that the rules give.

#include <simulation/event.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "case_name.h"
#include "interaction_texts.h"
#include "special_values.h"

namespace sim {
namespace {

using namespace sim::testing;

using testing::notANumber;

// Both tables below run through this one fixture, each with its own instantiation. A Scenario
// holds a name, the model to run and the trace lines expected of it.
class InterruptEventScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(InterruptEventScenario, FollowsTheRules)
{
    // The whole list is compared, so a missing line, an extra line or two lines in the wrong order
    // fail the test just as a wrong text does.
    EXPECT_EQ(traceOf(GetParam()), GetParam().expected);
}

// A body that waits for e with the given limit and says what it got.
ScriptedProcess::Body waitsFor(Trace& trace, Event& e, double limit = forever)
{
    // The trace and the event are captured by reference and must exist when the body starts; the
    // limit is copied. After its wait the body does not touch the event again, so a scenario may
    // destroy the event while the process waits.
    return [&trace, &e, limit](ScriptedProcess& self) {
        trace(self.getName(), "waits");
        // The interrupt state is read right after this wait, with no other waiting operation
        // between, because the next one would clear what this one reports.
        bool got = e.wait(limit);
        trace(self.getName(), std::string(got ? "got it" : "gave up") + ", " + interruptState(self));
    };
}

// An expected line reads "time. process: step". Where a step shows the set, it lists each
// scheduled process as name@time in the order they will run, the current one first; the main block
// appears there as Simulation.
const Scenario interruptScenarios[] = {
    {"an_interrupt_cuts_a_hold_short_and_the_interrupter_keeps_the_processor",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto& a = cast.make("A", [&](ScriptedProcess& self) {
                // A starts at 0 and would hold until 10. The interrupt at 3 leaves 10 - 3 = 7,
                // which is the "left 7" of the trace; the cause is also 7, but only because main
                // passes that number.
                double left = self.holdInterruptibly(10);
                trace("A", "left " + wholeText(left) + ", " + interruptState(self));
                // This hold runs its full length, from 3 to 4, and afterwards the flag is down and
                // the cause is 0: a new waiting operation does not carry over an interrupt already
                // reported.
                self.hold(1);
                trace("A", "after hold(1), " + interruptState(self));
            });
            a.activateAt(0);
            main.hold(3);
            // A moves from 10 to 3 but goes behind main, so main writes its line before A does.
            bool acted = a.interrupt(7);
            trace("main", "interrupt answers " + yesNo(acted) + ", set " + order());
            main.hold(5);
        },
        {"3. main: interrupt answers yes, set Simulation@3. A@3.", "3. A: left 7, interrupted yes cause 7",
            "4. A: after hold(1), interrupted no cause 0"}},

    {"an_interrupt_wakes_a_passive_process_and_the_flag_stays_after_passivate",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto& a = cast.make("A", [&](ScriptedProcess& self) {
                self.passivate();
                trace("A", "woken, " + interruptState(self));
                // Clears the flag and the cause together, without a waiting operation and without
                // time passing.
                self.clearInterrupt();
                trace("A", "cleared, " + interruptState(self));
            });
            a.activateAt(0);
            // X is scheduled for 2 before main holds until 2, so it runs ahead of main at that
            // time.
            cast.make("X", says(trace)).activateAt(2);
            main.hold(2);
            // A is passive and has no place in the set until this call puts it there, at the
            // current time behind main.
            a.interrupt(1);
            trace("main", "set " + order());
            main.hold(1);
        },
        {"2. X: runs", "2. main: set Simulation@2. A@2.", "2. A: woken, interrupted yes cause 1",
            "2. A: cleared, interrupted no cause 0"}},

    // A is due now (a trigger woke it) when the interrupt comes: it keeps its
    // place ahead of X, its wait answers that it got the event, and it still
    // learns of the interrupt.
    {"an_interrupt_of_a_process_due_now_keeps_its_notice_where_it_is",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Event e;
            cast.make("A", waitsFor(trace, e)).activateAt(0);
            auto& a = *cast.processes.back();
            main.hold(1);
            // X is made due at 1 before the trigger, so the set shows that the trigger places A
            // ahead of it, right behind main, and that the interrupt then moves neither.
            cast.make("X", says(trace)).activateAt(time());
            e.trigger();
            trace("main", "set " + order());
            bool acted = a.interrupt(4);
            trace("main", "interrupt answers " + yesNo(acted) + ", set " + order());
            main.hold(1);
        },
        {"0. A: waits", "1. main: set Simulation@1. A@1. X@1.", "1. main: interrupt answers yes, set Simulation@1. A@1. X@1.",
            "1. A: got it, interrupted yes cause 4", "1. X: runs"}},

    {"an_interrupt_of_a_terminated_an_unstarted_or_the_current_process_changes_nothing",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto& done = cast.make("Done", says(trace));
            // Done runs to its end at 0, while main holds, so it is terminated by the time main
            // tries to interrupt it.
            done.activateAt(0);
            main.hold(1);
            auto& later = cast.make("Later", says(trace));
            // Later has a place in the set but its body has not begun. The refused interrupt
            // leaves it at 5, where it runs as planned.
            later.activateAt(5);
            auto& never = cast.make("Never", says(trace));
            // The calls are parts of one expression, whose operands may be evaluated in any order.
            // That does not show in the text, as each of the four interrupts is refused and
            // changes nothing.
            trace("main",
                "terminated " + yesNo(done.interrupt(1)) + ", scheduled not started " + yesNo(later.interrupt(1)) +
                    ", never activated " + yesNo(never.interrupt(1)) + ", itself " + yesNo(main.interrupt(1)) +
                    ", set " + order() + ", " + interruptState(later) + ", " + interruptState(main));
            main.hold(10);
        },
        {"0. Done: runs",
            "1. main: terminated no, scheduled not started no, never activated no, itself no, set Simulation@1. "
            "Later@5., interrupted no cause 0, interrupted no cause 0",
            "5. Later: runs"}},

    {"a_process_can_interrupt_the_main_block",
        [](Simulation& main, Trace& trace, Cast& cast) {
            cast.make("A", [&](ScriptedProcess&) {
                    // A is current and stays so: main is moved from 10 to 2 but behind A, so A's
                    // line comes first.
                    bool acted = main.interrupt(9);
                    trace("A", "interrupt answers " + yesNo(acted) + ", set " + order());
                })
                .activateAt(2);
            // Main holds from 0 and is interrupted at 2, which leaves 10 - 2 = 8.
            double left = main.holdInterruptibly(10);
            trace("main", "left " + wholeText(left) + ", " + interruptState(main));
        },
        {"2. A: interrupt answers yes, set A@2. Simulation@2.", "2. main: left 8, interrupted yes cause 9"}},
};

INSTANTIATE_TEST_SUITE_P(Interrupts, InterruptEventScenario, ::testing::ValuesIn(interruptScenarios),
    sim::testing::CaseName{});

// These scenarios use the same trace format as the interrupts above. The text between quotes after
// "waiting" or "queues" lists the processes still queued at an event, and is empty when there are
// none.
const Scenario eventScenarios[] = {
    {"a_trigger_wakes_every_waiter_in_order_right_behind_the_trigger",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Event e;
            for (const char* name : {"A", "B", "C"})
                cast.make(name, waitsFor(trace, e)).activateAt(0);
            main.hold(1);
            // X is already due at 1 when the trigger comes, so the set can show that the waiters
            // go between main and X and not behind everything due at that time.
            cast.make("X", says(trace)).activateAt(time());
            trace("main", "waiting '" + names(e.waiting()) + "'");
            // The queue is empty as soon as the call returns, before any of the waiters has run;
            // they then run in the order in which they began to wait.
            e.trigger();
            trace("main", "triggered, set " + order() + ", waiting '" + names(e.waiting()) + "'");
            main.hold(1);
        },
        {"0. A: waits", "0. B: waits", "0. C: waits", "1. main: waiting 'A | B | C'",
            "1. main: triggered, set Simulation@1. A@1. B@1. C@1. X@1., waiting ''",
            "1. A: got it, interrupted no cause 0", "1. B: got it, interrupted no cause 0",
            "1. C: got it, interrupted no cause 0", "1. X: runs"}},

    {"a_triggered_event_answers_at_once_until_reset",
        [](Simulation&, Trace& trace, Cast&) {
            Event e;
            // The event stays triggered with nobody waiting, so the wait that follows answers yes
            // at time 0 without using its limit of 5.
            e.trigger();
            trace("main", "wait answers " + yesNo(e.wait(5)));
            e.reset();
            // After the reset the wait lasts its full 2 units. Main is alone in this run, so
            // without a limit the wait would be a deadlock.
            trace("main", "after reset, a wait of 2 answers " + yesNo(e.wait(2)));
        },
        {"0. main: wait answers yes", "2. main: after reset, a wait of 2 answers no"}},

    {"a_limit_ends_the_wait_at_its_time_behind_what_is_due_then_and_leaves_the_queue",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Event e;
            // The wait begins at 1 and its limit of 4 ends it at 5. X was scheduled for 5 before
            // that wait began, so X runs first.
            cast.make("A", waitsFor(trace, e, 4)).activateAt(1);
            cast.make("X", says(trace)).activateAt(5);
            main.hold(2);
            trace("main", "set " + order() + ", waiting '" + names(e.waiting()) + "'");
            main.hold(4);
            trace("main", "waiting '" + names(e.waiting()) + "'");
            // A left the queue when its limit ended at 5, so at 6 this trigger wakes nobody and
            // the set holds main alone.
            e.trigger();
            trace("main", "set " + order());
        },
        {"1. A: waits", "2. main: set Simulation@2. X@5. A@5., waiting 'A'", "5. X: runs",
            "5. A: gave up, interrupted no cause 0", "6. main: waiting ''", "6. main: set Simulation@6."}},

    {"a_limit_of_zero_less_or_not_a_number_answers_at_once",
        [](Simulation& main, Trace& trace, Cast&) {
            Event e;
            bool zero = e.wait(0);
            bool negative = e.wait(-3);
            // Not a number is tried on its own because every ordered comparison with it is false,
            // so a check for a limit of zero or less would not catch it. All three answers come at
            // time 0.
            bool nan = e.wait(notANumber);
            trace("main", "zero " + yesNo(zero) + ", negative " + yesNo(negative) + ", not a number " + yesNo(nan) +
                    ", waiting '" + names(e.waiting()) + "'");
            main.hold(1);
        },
        {"0. main: zero no, negative no, not a number no, waiting ''"}},

    {"an_interrupt_ends_a_wait_and_a_later_trigger_finds_nobody",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Event e;
            auto& a = cast.make("A", waitsFor(trace, e));
            a.activateAt(0);
            cast.make("B", waitsFor(trace, e, 10)).activateAt(0);
            main.hold(1);
            // Takes A out of the queue at 1 and leaves B in it. B's limit would end at 10, so the
            // trigger at 2 still finds B waiting and serves it.
            a.interrupt(3);
            main.hold(1);
            trace("main", "waiting '" + names(e.waiting()) + "'");
            e.trigger();
            main.hold(1);
        },
        {"0. A: waits", "0. B: waits", "1. A: gave up, interrupted yes cause 3", "2. main: waiting 'B'",
            "2. B: got it, interrupted no cause 0"}},

    {"an_event_destroyed_with_waiters_ends_their_waits_unserved",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto e = std::make_unique<Event>();
            cast.make("A", waitsFor(trace, *e)).activateAt(0);
            cast.make("B", waitsFor(trace, *e, 5)).activateAt(0);
            main.hold(1);
            // This is the reset of the unique_ptr, which destroys the event; it is not the event's
            // own reset, which only takes back a trigger.
            e.reset();
            // B was due at 5 by its limit and is now due at 1, listed once, so the notice for its
            // limit is gone. Both waits answer no, and without an interrupt.
            trace("main", "set " + order());
            main.hold(1);
        },
        {"0. A: waits", "0. B: waits", "1. main: set Simulation@1. A@1. B@1.",
            "1. A: gave up, interrupted no cause 0", "1. B: gave up, interrupted no cause 0"}},

    {"any_of_answers_the_first_event_triggered_and_leaves_every_queue",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Event e1("E1"), e2("E2"), e3("E3");
            cast.make("A", [&](ScriptedProcess&) {
                    trace("A", "waits");
                    // The answer is the position in the list, counted from 0, so E3 gives 2.
                    int which = waitAny({&e1, &e2, &e3});
                    trace("A", "woken by " + std::to_string(which));
                })
                .activateAt(0);
            main.hold(1);
            trace("main", "queues '" + names(e1.waiting()) + "' '" + names(e2.waiting()) + "' '" +
                    names(e3.waiting()) + "'");
            // Two triggers before A runs: the first one counts, and the second
            // leaves A's notice where the first put it.
            e3.trigger();
            e2.trigger();
            trace("main", "set " + order());
            main.hold(1);
            trace("main", "queues '" + names(e1.waiting()) + "' '" + names(e2.waiting()) + "' '" +
                    names(e3.waiting()) + "', already triggered answers " +
                    std::to_string(waitAny({&e1, nullptr, &e2})));
        },
        {"0. A: waits", "1. main: queues 'A' 'A' 'A'", "1. main: set Simulation@1. A@1.", "1. A: woken by 2",
            "2. main: queues '' '' '', already triggered answers 2"}},

    {"all_of_waits_for_every_event_and_gives_up_at_its_limit",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Event e1, e2, e3;
            cast.make("A", [&](ScriptedProcess&) {
                    trace("A", "waits");
                    // Needs both events: the trigger of e2 at 1 does not end it, and that of e1 at
                    // 2 does.
                    bool all = waitAll({&e1, &e2});
                    trace("A", "all " + yesNo(all));
                    // The event e1 is still triggered, so only e3 is missing, and nothing triggers
                    // it. The wait begins at 2 and gives up at 2 + 3 = 5, which main's last hold
                    // leaves time for.
                    all = waitAll({&e1, &e3}, 3);
                    trace("A", "with e3 " + yesNo(all));
                })
                .activateAt(0);
            main.hold(1);
            e2.trigger();
            main.hold(1);
            e1.trigger();
            main.hold(10);
        },
        {"0. A: waits", "2. A: all yes", "5. A: with e3 no"}},

    // The interrupt comes at the moment that e1's trigger woke A, while A
    // still has e2 to wait for: it cuts the wait for all of them short.
    {"an_interrupt_at_the_moment_of_a_trigger_ends_an_all_of_wait_still_waiting",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Event e1, e2;
            auto& a = cast.make("A", [&](ScriptedProcess& self) {
                trace("A", "waits");
                bool all = waitAll({&e1, &e2});
                trace("A", "all " + yesNo(all) + ", " + interruptState(self));
            });
            a.activateAt(0);
            main.hold(1);
            e1.trigger();
            a.interrupt(9);
            main.hold(1);
            // Comes too late to matter: A's wait ended at 1 with the answer no, and A has no
            // second line in the trace.
            e2.trigger();
            main.hold(1);
        },
        {"0. A: waits", "1. A: all no, interrupted yes cause 9"}},

    // Every event is triggered at the moment the interrupt comes: the wait
    // was served, and the flag is left for the process to see.
    {"an_all_of_wait_whose_events_are_all_triggered_answers_true_and_keeps_the_interrupt",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Event e1, e2;
            auto& a = cast.make("A", [&](ScriptedProcess& self) {
                bool all = waitAll({&e1, &e2});
                trace("A", "all " + yesNo(all) + ", " + interruptState(self));
            });
            a.activateAt(0);
            main.hold(1);
            e1.trigger();
            a.interrupt(4);
            // Comes after the interrupt but before main gives up the processor, so both events are
            // triggered by the time A runs. In the scenario before this one, e2 was still missing
            // at that point, and the answer was no.
            e2.trigger();
            main.hold(1);
        },
        {"1. A: all yes, interrupted yes cause 4"}},

    // E1 was triggered already, so A waits on E2 only, and E1 is destroyed
    // meanwhile: the wait for both ends unserved, without reading E1 again.
    {"an_all_of_wait_ends_unserved_when_an_event_triggered_before_is_destroyed",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto e1 = std::make_unique<Event>("E1");
            Event e2("E2");
            e1->trigger();
            // The body gets a plain pointer by value. The event is alive when A starts at 0, and
            // main destroys it only at 1, while A waits.
            Event* first = e1.get();
            cast.make("A", [&trace, first, &e2](ScriptedProcess&) {
                    bool all = waitAll({first, &e2});
                    trace("A", "all " + yesNo(all));
                })
                .activateAt(0);
            main.hold(1);
            // E1's queue is empty because it was triggered before A came; A stands only in the
            // queue of E2.
            trace("main", "queues '" + names(e1->waiting()) + "' '" + names(e2.waiting()) + "'");
            // A is not woken by this. It runs when E2 is triggered at 2, and then answers no
            // because E1 no longer exists.
            e1.reset();
            main.hold(1);
            e2.trigger();
            main.hold(1);
        },
        {"1. main: queues '' 'A'", "2. A: all no"}},

    {"a_process_destroyed_in_an_any_of_wait_leaves_every_queue",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Event e1("E1"), e2("E2");
            cast.make("A", [&](ScriptedProcess&) { waitAny({&e1, &e2}, 10); });
            cast.processes.back()->activateAt(0);
            main.hold(1);
            trace("main", "queues '" + names(e1.waiting()) + "' '" + names(e2.waiting()) + "'");
            // Destroys A in the middle of its wait. It must leave both queues, and its notice for
            // the limit at 10 must leave the set, or they would refer to a process that is gone.
            // The emptied pointer stays in the cast.
            cast.processes.back().reset();
            trace("main", "A destroyed, queues '" + names(e1.waiting()) + "' '" + names(e2.waiting()) +
                    "', set " + order());
        },
        {"1. main: queues 'A' 'A'", "1. main: A destroyed, queues '' '', set Simulation@1."}},
};

// The prefix Events keeps these tests apart from those under Interrupts, which belong to the same
// suite.
INSTANTIATE_TEST_SUITE_P(Events, InterruptEventScenario, ::testing::ValuesIn(eventScenarios),
    sim::testing::CaseName{});

} // namespace
} // namespace sim
