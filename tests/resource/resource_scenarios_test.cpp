// The counted resource, scenario by scenario: each runs a small model in a
// main block and compares the trace (time, process, step) with the exact
// sequence that the rules of acquire and release give.

#include <simulation/main_block.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "case_name.h"
#include "resource_fixtures.h"

namespace sim {
namespace {

using namespace sim::testing;

// Runs small models in which a main block and cast processes share one resource, and compares the
// whole trace, in order, with the expected lines. The block starts as the current process, so
// activated processes get their turn when it holds or gives up control; a state read before that
// shows them scheduled but not yet run. Each resource made in a scenario body dies before the
// cast, which belongs to the caller, even where processes still queue in it. The last test keeps a
// resource and its waiter beyond the run, where release has no sequencing set to work on.
class ResourceScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(ResourceScenario, FollowsTheRulesOfAcquireAndRelease)
{
    EXPECT_EQ(traceOf(GetParam()), GetParam().expected);
}

// A process made with wants() writes one line before acquire and one after it returns. Being
// woken, falling short and queueing again happens inside acquire and leaves no line, so the
// scenarios show it through the waiting list in state(r).
const Scenario scenarios[] = {
    {"enough_units_are_taken_at_once_without_a_hand_over",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(3);
            // A is due at 0 but stands behind the block, so its line after both of the block's
            // shows that acquire with enough units free gives up no control.
            cast.make("A", says(trace)).activateAt(0);
            r.acquire(2);
            trace("main", "took 2, " + state(r));
            r.acquire(1);
            // None are free by now (3 - 2 - 1 = 0), yet a request for 0 is not short and returns
            // at once.
            r.acquire(0);
            trace("main", "took 1 and 0, " + state(r));
            main.hold(1);
            trace("main", "after hold(1)");
        },
        {"0. main: took 2, free 1, waiting ''", "0. main: took 1 and 0, free 0, waiting ''", "0. A: runs",
            "1. main: after hold(1)"}},

    {"a_release_with_nobody_waiting_only_adds_units",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(1);
            cast.make("A", says(trace)).activateAt(0);
            r.release(2);
            // The set still has the block ahead of A, both at 0: a release with an empty queue
            // schedules nobody.
            trace("main", state(r) + ", set " + order());
            r.release(4);
            trace("main", state(r));
            main.hold(1);
        },
        {"0. main: free 3, waiting '', set Simulation@0. A@0.", "0. main: free 7, waiting ''", "0. A: runs"}},

    {"a_release_wakes_every_waiter_the_first_takes_the_units_the_second_queues_again",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(1);
            cast.make("A", wants(trace, r, 2)).activateAt(0);
            cast.make("B", wants(trace, r, 2)).activateAt(0);
            main.hold(1);
            trace("main", state(r));
            // This brings the count to 2, enough for one of the two requests. Both waiters still
            // leave the queue and are scheduled; A takes 2, then B finds 0 and queues again.
            r.release(1);
            trace("main", "released 1, " + state(r) + ", set " + order());
            main.hold(1);
            trace("main", state(r));
        },
        {"0. A: asks 2", "0. B: asks 2", "1. main: free 1, waiting 'A | B'",
            "1. main: released 1, free 2, waiting '', set Simulation@1. A@1. B@1.", "1. A: got 2, free 0",
            "2. main: free 0, waiting 'B'"}},

    {"a_smaller_later_request_is_served_while_a_larger_one_waits_on_in_its_place",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(0);
            cast.make("A", wants(trace, r, 3)).activateAt(0);
            cast.make("B", wants(trace, r, 1)).activateAt(0);
            cast.make("C", wants(trace, r, 2)).activateAt(0);
            main.hold(1);
            // All three wake in queue order with 1 unit free: A lacks 3 and requeues, B takes the
            // unit, C lacks 2 and requeues behind A. That leaves 'A | C', so the order among those
            // still short is kept.
            r.release(1);
            main.hold(1);
            trace("main", state(r));
            // A comes first again but needs 3 where 2 are free, so C behind it takes both. Units
            // are not saved up for the longest waiter.
            r.release(2);
            main.hold(1);
            trace("main", state(r));
        },
        {"0. A: asks 3", "0. B: asks 1", "0. C: asks 2", "1. B: got 1, free 0", "2. main: free 0, waiting 'A | C'",
            "2. C: got 2, free 0", "3. main: free 0, waiting 'A'"}},

    {"the_releasing_process_keeps_the_processor_and_may_take_the_units_back",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(0);
            cast.make("A", wants(trace, r, 1)).activateAt(0);
            main.hold(1);
            // A leaves the queue here but has not run, and the unit is not reserved for it.
            r.release(1);
            trace("main", "released 1, " + state(r));
            // The block is still current and takes the free unit first. When A runs during the
            // next hold it finds 0 free and queues again.
            r.acquire(1);
            trace("main", "took 1 back, " + state(r));
            main.hold(1);
            trace("main", state(r));
        },
        {"0. A: asks 1", "1. main: released 1, free 1, waiting ''", "1. main: took 1 back, free 0, waiting ''",
            "2. main: free 0, waiting 'A'"}},

    {"the_woken_run_in_queue_order_before_others_due_at_the_same_time",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(0);
            for (const char* name : {"A", "B", "C"})
                cast.make(name, wants(trace, r, 1)).activateAt(0);
            cast.make("R", [&](ScriptedProcess&) {
                    trace("R", "releases 3");
                    r.release(3);
                    trace("R", "set " + order());
                })
                .activateAt(1);
            // X is activated after R for the same time and so stands behind it. The release puts
            // A, B and C between the two, which the printed set shows.
            cast.make("X", says(trace)).activateAt(1);
            main.hold(2);
            trace("main", state(r));
        },
        {"0. A: asks 1", "0. B: asks 1", "0. C: asks 1", "1. R: releases 3",
            "1. R: set R@1. A@1. B@1. C@1. X@1. Simulation@2.", "1. A: got 1, free 2", "1. B: got 1, free 1",
            "1. C: got 1, free 0", "1. X: runs", "2. main: free 0, waiting ''"}},

    // A waiter that something else has scheduled keeps its own notice; the
    // chain goes on from the notice that follows the releaser's, which is X's,
    // so the next waiter is woken behind X, later than now.
    {"a_waiter_with_a_notice_keeps_it_and_the_next_goes_behind_the_following_notice",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(0);
            auto& a = cast.make("A", wants(trace, r, 1));
            a.activateAt(0);
            cast.make("B", wants(trace, r, 1)).activateAt(0);
            main.hold(1);
            // A now has a notice at 5 while it is still in the waiting queue; the next trace line
            // shows it in both places.
            a.activateAt(5);
            cast.make("X", says(trace)).activateAt(3);
            trace("main", "set " + order() + ", " + state(r));
            r.release(1);
            trace("main", "set " + order() + ", " + state(r));
            // From time 1 this runs to 11, past B at 3 and A at 5. B takes the one unit, so A
            // finds none when its own notice comes up and queues again.
            main.hold(10);
            trace("main", state(r));
        },
        {"0. A: asks 1", "0. B: asks 1", "1. main: set Simulation@1. X@3. A@5., free 0, waiting 'A | B'",
            "1. main: set Simulation@1. X@3. B@3. A@5., free 1, waiting ''", "3. X: runs", "3. B: got 1, free 0",
            "11. main: free 0, waiting 'A'"}},

    // Woken by an activation instead of a release, a waiter leaves the queue:
    // short of units it rejoins at the end, with enough it leaves for good.
    // acquire(-1) adds a unit without waking anyone.
    {"a_waiter_woken_by_something_else_leaves_the_queue_when_it_runs",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(0);
            auto& a = cast.make("A", wants(trace, r, 1));
            auto& b = cast.make("B", wants(trace, r, 1));
            a.activateAt(0);
            b.activateAt(0);
            main.hold(1);
            // A runs at 1 with 0 free and rejoins behind B, turning 'A | B' into 'B | A'.
            a.activateAt(time());
            main.hold(1);
            trace("main", state(r));
            r.acquire(-1);
            trace("main", state(r));
            // Neither waiter was scheduled by the added unit, so B needs this activation to run,
            // find 1 free and take it.
            b.activateAt(time());
            main.hold(1);
            trace("main", state(r));
        },
        {"0. A: asks 1", "0. B: asks 1", "2. main: free 0, waiting 'B | A'", "2. main: free 1, waiting 'B | A'",
            "2. B: got 1, free 0", "3. main: free 0, waiting 'A'"}},

    // With no process current the present time reads 0, as it does for every
    // operation then; the waiters are scheduled then, first to last, and the
    // releaser goes on running.
    {"a_release_while_no_process_is_current_schedules_the_waiters_now_in_queue_order",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(0);
            cast.make("A", wants(trace, r, 1)).activateAt(0);
            cast.make("B", wants(trace, r, 1)).activateAt(0);
            main.hold(1);
            // A and B are passive in the queue, so this empties the sequencing set. The block's
            // code runs on with no current process.
            main.passivate();
            r.release(2);
            trace("main", "set " + order() + ", " + state(r));
            // The block needs a notice of its own before it hands over control; otherwise nothing
            // would be scheduled to bring it back once A and B have ended.
            main.activateAt(5);
            main.transferControl();
            trace("main", "back, " + state(r));
        },
        {"0. A: asks 1", "0. B: asks 1", "0. main: set A@0. B@0., free 2, waiting ''", "0. A: got 1, free 1",
            "0. B: got 1, free 0", "5. main: back, free 0, waiting ''"}},

    {"an_acquire_while_no_process_is_current_takes_units_that_are_free",
        [](Simulation& main, Trace& trace, Cast&) {
            Resource r(2);
            main.passivate();
            // The request must not exceed the 2 free units: with no current process there is
            // nobody to queue, and a shortage ends the program.
            r.acquire(2);
            trace("main", "current none " + yesNo(current() == nullptr) + ", " + state(r));
        },
        {"0. main: current none yes, free 0, waiting ''"}},

    {"a_resource_destroyed_while_processes_wait_leaves_them_passive_in_no_list",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // Held by pointer so that the resource can be destroyed in mid-run, while both
            // processes are still inside acquire.
            auto r = std::make_unique<Resource>(0);
            auto& a = cast.make("A", wants(trace, *r, 1));
            auto& b = cast.make("B", wants(trace, *r, 1));
            a.activateAt(0);
            b.activateAt(0);
            main.hold(1);
            // From here neither process may be activated again: a waiter that wakes after its
            // resource is gone ends the program.
            r.reset();
            std::string text;
            for (ScriptedProcess* p : {&a, &b})
                text += p->getName() + " idle " + yesNo(p->idle()) + ", in a list " + yesNo(p->owner() != nullptr) +
                    "; ";
            trace("main", text + "set " + order());
            // Holding on to time 6 would let a leftover notice for A or B come up; the trace shows
            // that none does.
            main.hold(5);
            trace("main", "nobody ran");
        },
        {"0. A: asks 1", "0. B: asks 1",
            "1. main: A idle yes, in a list no; B idle yes, in a list no; set Simulation@1.", "6. main: nobody ran"}},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, ResourceScenario, ::testing::ValuesIn(scenarios),
    sim::testing::CaseName{});

// Outside a run there is no sequencing set: a release only adds the units, and
// the processes that waited when the run ended stay queued.
TEST(ResourceOutsideARun, ReleaseAddsUnitsAndLeavesTheWaitersQueued)
{
    // Declared before the cast and outside the run, so it outlives both, also when the assertion
    // below returns early.
    Resource r(0);
    Cast cast;
    auto& a = cast.make("A", [&](ScriptedProcess&) {
        r.acquire(1);
        // Reached if acquire returns at all, be it at the end of the run, at the later release or
        // when A is destroyed.
        ADD_FAILURE() << "A must never get its unit";
    });
    runSimulation([&](Simulation& main) {
        a.activateAt(0);
        main.hold(1);
    });
    ASSERT_EQ(SQS, nullptr);
    r.release(1);
    EXPECT_EQ(r.available(), 1);
    // The unit is free and A wants just one, yet it stays queued, since without a sequencing set
    // it cannot be scheduled to try again.
    EXPECT_EQ(names(r.waiting()), "A");
    EXPECT_TRUE(a.idle());
    // A is destroyed first: that takes it out of the queue.
    cast.processes.clear();
    EXPECT_TRUE(r.waiting().empty());
}

} // namespace
} // namespace sim
