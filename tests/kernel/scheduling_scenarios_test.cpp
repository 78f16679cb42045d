// The scheduling operations, scenario by scenario: each runs a small model in
// a main block and compares the trace (time, process, step) that it leaves
// with the exact sequence that the ordering rules give.

#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "scenario_trace.h"
#include "special_values.h"

namespace sim {
namespace {

using testing::Cast;
using testing::Lines;
using testing::order;
using testing::says;
using testing::Scenario;
using testing::traceOf;
using testing::ScriptedProcess;
using testing::Trace;

using testing::infinity;
using testing::notANumber;

std::string yesNo(bool value) { return value ? "yes" : "no"; }

class Scheduling : public ::testing::TestWithParam<Scenario> {};

TEST_P(Scheduling, FollowsTheOrderingRules)
{
    // The whole trace is compared in order, so a step that is missing, extra or out of turn fails
    // the scenario, not only a wrong time.
    EXPECT_EQ(traceOf(GetParam()), GetParam().expected);
}

// Each row gives a name, the main block's body and the trace lines expected. Whole times print
// with a trailing point, as in "12.", and order() lists the set from its first notice as
// process@time.
const Scenario scenarios[] = {
    {"hold_of_zero_or_less_keeps_the_processor",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // A is due at 0 behind main, so if any of the next three holds gave up the processor,
            // A's line would come earlier. It appears only once hold(1) moves main past it.
            cast.make("A", says(trace)).activateAt(0);
            main.hold(0);
            trace("main", "after hold(0)");
            main.hold(-1);
            trace("main", "after hold(-1)");
            // Every ordered comparison with NaN is false, so this delay needs its own check beside
            // the zero and negative ones.
            main.hold(notANumber);
            trace("main", "after hold(nan)");
            main.hold(1);
            trace("main", "after hold(1)");
        },
        {"0. main: after hold(0)", "0. main: after hold(-1)", "0. main: after hold(nan)", "0. A: runs",
            "1. main: after hold(1)"}},

    {"hold_onto_an_equal_time_goes_behind_it",
        [](Simulation& main, Trace& trace, Cast& cast) {
            cast.make("A", says(trace)).activateAt(5);
            // Main asks for 5 when A already has a notice there. The later request goes behind the
            // equal time, so A runs before main returns.
            main.hold(5);
            trace("main", "after hold(5)");
        },
        {"5. A: runs", "5. main: after hold(5)"}},

    {"hold_short_of_the_next_notice_returns_at_once",
        [](Simulation& main, Trace& trace, Cast& cast) {
            cast.make("A", says(trace)).activateAt(5);
            // 2 comes before A's 5, so main's notice stays first: time moves to 2 and A does not
            // run. The next hold counts from there, 2 + 10 = 12, and passes A at 5.
            main.hold(2);
            trace("main", main.notice()->getName() + ", set " + order());
            main.hold(10);
            trace("main", "after hold(10)");
        },
        {"2. main: Event at 2. on Simulation, set Simulation@2. A@5.", "5. A: runs", "12. main: after hold(10)"}},

    {"hold_as_the_only_notice_advances_time",
        [](Simulation& main, Trace& trace, Cast&) {
            main.hold(2.5);
            // 2.5 + infinity is infinity, so the clock itself becomes infinite, and main still
            // returns because no other notice is there to take over.
            main.hold(infinity);
            trace("main", order());
        },
        {"inf main: Simulation@inf"}},

    {"activation_in_the_past_or_at_no_number_means_now",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // Time must first leave 0 for a past to exist. At 3, both activateAt(1) and the delay
            // of -2 (3 - 2 = 1) name time 1 and are moved up to 3, each behind the notices already
            // there. This gives the order A, B, C, D.
            main.hold(3);
            cast.make("A", says(trace)).activateAt(1);
            cast.make("B", says(trace)).activateAfterDelay(-2);
            cast.make("C", says(trace)).activateAt(notANumber);
            cast.make("D", says(trace)).activateAfterDelay(notANumber);
            trace("main", order());
            main.hold(1);
            trace("main", "after hold(1)");
        },
        {"3. main: Simulation@3. A@3. B@3. C@3. D@3.", "3. A: runs", "3. B: runs", "3. C: runs", "3. D: runs",
            "4. main: after hold(1)"}},

    {"activation_at_infinity_goes_last",
        [](Simulation&, Trace& trace, Cast& cast) {
            cast.make("A").activateAt(infinity);
            cast.make("B").activateAfterDelay(infinity);
            // C is activated last yet stands before A and B, since 7 is less than infinity. The
            // two infinite times count as equal and keep their order of activation.
            cast.make("C").activateAt(7);
            trace("main", order());
        },
        {"0. main: Simulation@0. C@7. A@inf B@inf"}},

    {"direct_runs_at_once_ahead_of_the_caller",
        [](Simulation& main, Trace& trace, Cast& cast) {
            cast.make("A",
                    [&trace](ScriptedProcess& self) {
                        trace("A", "runs");
                        // This hold moves A from 0 to 1 and hands the processor back to main,
                        // which had been interrupted inside activateNow. A's second step then
                        // falls within main's hold(5).
                        self.hold(1);
                        trace("A", "again");
                    })
                .activateNow();
            trace("main", "continues");
            main.hold(5);
            trace("main", "after hold(5)");
        },
        {"0. A: runs", "0. main: continues", "1. A: again", "5. main: after hold(5)"}},

    {"at_now_not_prior_runs_after_those_due_now",
        [](Simulation& main, Trace& trace, Cast& cast) {
            cast.make("B", says(trace)).activateAt(0);
            // Without prior, A goes behind all notices at the current time: main's first, then
            // B's. Main therefore keeps running, and B comes before A.
            cast.make("A", says(trace)).activateAt(time(), false);
            trace("main", "keeps the processor");
            main.hold(1);
        },
        {"0. main: keeps the processor", "0. B: runs", "0. A: runs"}},

    {"at_now_prior_runs_at_once",
        [](Simulation& main, Trace& trace, Cast& cast) {
            cast.make("B", says(trace)).activateAt(0);
            // With prior, A goes ahead of every notice at time 0, main's included, so it runs
            // within this call. B was scheduled earlier but waits until main holds.
            cast.make("A", says(trace)).activateAt(time(), true);
            trace("main", "continues");
            main.hold(1);
        },
        {"0. A: runs", "0. main: continues", "0. B: runs"}},

    {"scheduled_or_terminated_processes_are_not_activated_again",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto& a = cast.make("A", says(trace));
            a.activateAt(5);
            // A already has a notice, so neither an earlier time nor a direct activation moves it
            // from 5. Only a reactivation may do that.
            a.activateAt(1);
            a.activateNow();
            trace("main", order());
            main.hold(10);
            // A ended at 5, and a terminated process gets no new notice, so both calls leave it
            // idle.
            a.activateNow();
            a.activateAt(20);
            trace("main", "A terminated " + yesNo(a.isTerminated()) + ", idle " + yesNo(a.idle()));
        },
        {"0. main: Simulation@0. A@5.", "5. A: runs", "10. main: A terminated yes, idle yes"}},

    {"reactivation_before_or_after_itself_keeps_its_place",
        [](Simulation&, Trace& trace, Cast& cast) {
            auto& a = cast.make("A");
            auto& b = cast.make("B");
            a.activateAt(5);
            b.activateAt(5);
            // Kept only to compare addresses. It must not be dereferenced after the reactivation,
            // which replaces the notice.
            EventNotice* old = a.notice();
            // A and B tie at 5, so ranking A anew behind equal times would give B, A. Placed
            // beside itself, A keeps its place ahead of B although its notice is a new one.
            a.reactivateBefore(&a);
            trace("main", order() + ", new notice " + yesNo(a.notice() != old));
            a.reactivateAfter(&a);
            trace("main", order());
            b.reactivateBefore(&a);
            trace("main", order());
        },
        {"0. main: Simulation@0. A@5. B@5., new notice yes", "0. main: Simulation@0. A@5. B@5.",
            "0. main: Simulation@0. B@5. A@5."}},

    {"before_and_after_link_without_comparing_times",
        [](Simulation&, Trace& trace, Cast& cast) {
            auto& a = cast.make("A");
            a.activateAt(5);
            cast.make("B").activateAfter(&a);
            cast.make("C").activateBefore(&a);
            // D is linked directly behind A and so ahead of B, which was linked there earlier: A
            // B, then C A B, then C A D B. Ranking by time would have put D last among the fives.
            cast.make("D").activateAfter(&a);
            trace("main", order());
        },
        {"0. main: Simulation@0. C@5. A@5. D@5. B@5."}},

    {"reactivating_the_caller_later_goes_behind_equal_times",
        [](Simulation& main, Trace& trace, Cast& cast) {
            cast.make("B", says(trace)).activateAt(3);
            main.reactivateAt(3);
            trace("main", "after reactivation");
        },
        {"3. B: runs", "3. main: after reactivation"}},

    {"reactivating_the_caller_now_lets_those_due_now_run_first",
        [](Simulation& main, Trace& trace, Cast& cast) {
            cast.make("A", says(trace)).activateAt(0);
            // Unlike hold(0), which keeps the processor, this gives main a place behind the
            // notices already due now, so A runs first.
            main.reactivateAt(time());
            trace("main", "after reactivation");
        },
        {"0. A: runs", "0. main: after reactivation"}},

    {"reactivation_beside_a_process_without_notice_makes_passive",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto& passive = cast.make("P");
            auto& a = cast.make("A");
            a.activateAt(5);
            // P has no notice to stand beside, so A loses its own notice at 5 and gets no other. B
            // and C, activated beside P and beside null, stay passive in the same way.
            a.reactivateBefore(&passive);
            cast.make("B").activateAfter(&passive);
            cast.make("C").activateBefore(nullptr);
            trace("main", order());
            // W must be scheduled before main makes itself passive below, as nothing else is left
            // in the set to wake main. W's activation puts main behind W at 2, so main resumes
            // once W has ended.
            cast.make("W",
                    [&](ScriptedProcess&) {
                        trace("W", "main idle " + yesNo(main.idle()));
                        main.activateAt(time());
                    })
                .activateAt(2);
            main.reactivateAfter(&passive);
            trace("main", "back");
        },
        {"0. main: Simulation@0.", "2. W: main idle yes", "2. main: back"}},

    {"passivate_as_the_only_scheduled_process_goes_on_running",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // Main's is the only notice, so the set becomes empty and there is no process to hand
            // over to. Main's code runs on while current() gives null.
            main.passivate();
            trace("main", "current none " + yesNo(current() == nullptr));
            auto& a = cast.make("A", says(trace));
            // A's notice enters an empty set, which makes A the current process at once, yet its
            // body does not run: the trace has no "A: runs" line.
            a.activate(false, direct, 0, nullptr, false);
            trace("main", "A current " + yesNo(current() == &a) + ", set " + order());
        },
        {"0. main: current none yes", "0. main: A current yes, set A@0."}},

    {"a_hand_over_with_no_current_process_returns",
        [](Simulation& main, Trace& trace, Cast& cast) {
            main.passivate();
            cast.make("A").activateBefore(nullptr);
            // The set is empty and main has no notice, so this call finds nobody to give control
            // to. It must return rather than block.
            main.reactivateAfter(nullptr);
            trace("main", "continues, set empty " + yesNo(empty(SQS)));
        },
        {"0. main: continues, set empty yes"}},

    {"wait_leaves_the_former_list_and_joins_the_end_of_the_head",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Head queue;
            Head other;
            // With X already in the queue, the content shows at which end A joins: "X | A".
            cast.make("X").into(&queue);
            auto& a = cast.make("A", [&](ScriptedProcess& self) {
                self.wait(&queue);
                trace("A", "woken");
            });
            a.into(&other);
            a.activateAt(0);
            main.hold(1);
            trace("main", "queue '" + queue.content() + "', other '" + other.content() + "', A idle " +
                    yesNo(a.idle()));
            // Activation alone would leave A in the queue, so the one who wakes it also takes it
            // out.
            a.out();
            a.activateAt(time());
            main.hold(1);
            // X is still a member, and the queue is a local of this block, so it is emptied before
            // it goes.
            queue.clear();
        },
        {"1. main: queue 'X | A', other '', A idle yes", "1. A: woken"}},

    {"cancel_unschedules_and_cancelling_the_current_process_passivates_it",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto& a = cast.make("A");
            a.activateAt(5);
            main.cancel(&a);
            // A has no notice any more, and the next call names no process; both must do nothing,
            // and main, through which they are called, stays scheduled.
            main.cancel(&a);
            main.cancel(nullptr);
            trace("main", "A idle " + yesNo(a.idle()));
            cast.make("B", [&](ScriptedProcess& self) {
                    // Called through A, which is not current, the cancel leaves the current
                    // process B scheduled. Called through B itself, it removes B's notice and B
                    // stops there: nobody activates it again, so its last step is never traced.
                    a.cancel(&self);
                    trace("B", "still scheduled " + yesNo(!self.idle()));
                    self.cancel(&self);
                    trace("B", "activated again");
                })
                .activateAt(0);
            main.hold(1);
            trace("main", "B idle " + yesNo(cast.processes.back()->idle()));
        },
        {"0. main: A idle yes", "0. B: still scheduled yes", "1. main: B idle yes"}},

    {"operations_on_a_process_that_is_not_current_change_nothing",
        [](Simulation&, Trace& trace, Cast& cast) {
            Head queue;
            auto& a = cast.make("A");
            a.activateAt(5);
            // Main is the current process throughout, so these calls through A must neither move
            // its notice from 5 nor put it into the queue.
            a.hold(1);
            a.passivate();
            a.wait(&queue);
            a.transferControl();
            trace("main", order() + ", queue '" + queue.content() + "'");
        },
        {"0. main: Simulation@0. A@5., queue ''"}},

    {"kinds_outside_the_five_change_nothing",
        [](Simulation&, Trace& trace, Cast& cast) {
            auto& a = cast.make("A");
            a.activate(false, static_cast<ActivationKind>(7), 1, nullptr, false);
            a.activateAt(4);
            // A is scheduled this time, so an unknown kind must be turned away before the old
            // notice is removed, or A would lose its place at 4.
            a.activate(true, static_cast<ActivationKind>(-1), 1, nullptr, false);
            trace("main", order());
        },
        {"0. main: Simulation@0. A@4."}},

    {"processes_interleave_in_time_order",
        [](Simulation& main, Trace& trace, Cast& cast) {
            for (auto [name, holdFor] : {std::pair{"A", 2.0}, {"B", 3.0}}) {
                // clang 14 cannot capture a structured binding; a copy of it, it can.
                const double period = holdFor;
                // The period is captured by value because the body runs during main's hold, after
                // this loop's variables are gone.
                cast.make(name, [&trace, period](ScriptedProcess& self) {
                        for (int i = 0; i < 3; ++i) {
                            trace(self.getName(), "tick");
                            self.hold(period);
                        }
                    })
                    .activateAt(0);
            }
            // Both are due at 6, but B asked for it at 3 and A only at 4, so B goes first and A
            // then ends without a trace. B's last hold reaches to 9, past main's end at 7.
            main.hold(7);
            trace("main", "ends");
        },
        {"0. A: tick", "0. B: tick", "2. A: tick", "3. B: tick", "4. A: tick", "6. B: tick", "7. main: ends"}},
};

// Each row runs as a test of its own, so one failing scenario does not hide the rest. GoogleTest
// needs distinct test names within a suite, so a new row needs a name not yet used.
INSTANTIATE_TEST_SUITE_P(Scenarios, Scheduling, ::testing::ValuesIn(scenarios),
    sim::testing::CaseName{});

} // namespace
} // namespace sim
