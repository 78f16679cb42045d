// Stores, levels, the priority resource and the limit on a resource's
// acquire, scenario by scenario: each runs a small model in a main block and
// compares the trace (time, process, step) with the exact sequence that the
// rules give.

#include <simulation/event.h>
#include <simulation/level.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/priority_store.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/store.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <memory>
#include <string>

#include "case_name.h"
#include "interaction_texts.h"
#include "special_values.h"

namespace sim {
namespace {

using namespace sim::testing;

using testing::infinity;
using testing::notANumber;

// Every table of scenarios below runs on this one fixture, and each table has its own
// INSTANTIATE_TEST_SUITE_P with a prefix of its own. A new table needs both: entries that are not
// instantiated are not run, and a prefix used twice on the same fixture would clash.
class WaitingObjectScenario : public ::testing::TestWithParam<Scenario> {};

// The trace is compared whole, so a missing, extra or reordered step fails the case just as a
// wrong time or text does. A change in the order in which processes wake at the same time
// therefore shows up here even when every process still gets what it asked for.
TEST_P(WaitingObjectScenario, FollowsTheRules)
{
    EXPECT_EQ(traceOf(GetParam()), GetParam().expected);
}

// --- acquire with a limit ---

ScriptedProcess::Body wantsWithin(Trace& trace, Resource& r, int n, double limit)
{
    // The body runs later, when the process is activated and the main block holds, so the number
    // and the limit are copied while the trace and the resource are held by reference. Both must
    // still exist at that time.
    return [&trace, &r, n, limit](ScriptedProcess& self) {
        trace(self.getName(), "asks " + std::to_string(n));
        // The free units are read after the acquire has answered, so the text shows what the
        // resource has left at that moment. When 2 units are released for two waiters of 1 each,
        // the first writes "free 1" and the second "free 0".
        bool got = r.acquire(n, limit);
        trace(self.getName(), std::string(got ? "got " : "gave up, ") + "free " + std::to_string(r.available()));
    };
}

// The names come in queue order joined by " | ", so one comparison checks both who waits and who
// is ahead. It shows the queue alone; a waiter that has been woken appears in order() instead.
std::string resourceState(const Resource& r)
{
    return "free " + std::to_string(r.available()) + ", waiting '" + names(r.waiting()) + "'";
}

// Each entry gives the name of the case, the model run in the main block, and the trace expected
// from it. A trace line reads "time. process: step", and steps at the same time stand in the order
// in which they happened.
const Scenario acquireScenarios[] = {
    {"a_release_before_the_limit_serves_the_waiter_in_queue_order",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // The resource starts with no units, so each acquire has to wait until a release
            // brings some. The release does not ask who took the units: main gives back units here
            // that it never acquired.
            Resource r(0);
            cast.make("A", wantsWithin(trace, r, 1, 10)).activateAt(0);
            cast.make("B", wantsWithin(trace, r, 1, forever)).activateAt(0);
            main.hold(2);
            cast.make("X", says(trace)).activateAt(time());
            // X is already scheduled for time 2 when the release comes, yet the expected set is
            // main, A, B, X. The release places those it wakes right behind the running process,
            // ahead of others due at the same time, and keeps their queue order. A's deadline at
            // 10 leaves no second entry in the set.
            r.release(2);
            trace("main", "released 2, set " + order());
            main.hold(20);
            trace("main", resourceState(r));
        },
        {"0. A: asks 1", "0. B: asks 1", "2. main: released 2, set Simulation@2. A@2. B@2. X@2.",
            "2. A: got free 1", "2. B: got free 0", "2. X: runs", "22. main: free 0, waiting ''"}},

    {"the_limit_passes_the_waiter_leaves_the_queue_and_a_later_release_does_not_reach_it",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(0);
            cast.make("A", wantsWithin(trace, r, 2, 3)).activateAt(0);
            main.hold(1);
            // While A waits it is in two places: in the resource's queue and in the sequencing set
            // at its deadline, 0 + 3 = 3. Giving up has to clear both, which the next two checks
            // look at.
            trace("main", resourceState(r) + ", set " + order());
            main.hold(3);
            trace("main", resourceState(r));
            // A left the queue at 3, so this release at 4 finds nobody to wake: both units stay
            // free and main is alone in the set.
            r.release(2);
            trace("main", "released 2, set " + order() + ", " + resourceState(r));
        },
        {"0. A: asks 2", "1. main: free 0, waiting 'A', set Simulation@1. A@3.", "3. A: gave up, free 0",
            "4. main: free 0, waiting ''", "4. main: released 2, set Simulation@4., free 2, waiting ''"}},

    {"short_of_units_after_a_release_it_queues_again_with_the_same_deadline",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(0);
            cast.make("A", wantsWithin(trace, r, 3, 5)).activateAt(0);
            main.hold(1);
            // One unit is too few for the 3 that A wants, so A is back in the queue with the unit
            // left free. Its deadline is still 5, counted from its first request at 0; counting
            // anew from the release would give 6 and A would give up too late.
            r.release(1);
            main.hold(1);
            trace("main", resourceState(r) + ", set " + order());
            main.hold(4);
            trace("main", resourceState(r));
        },
        {"0. A: asks 3", "2. main: free 1, waiting 'A', set Simulation@2. A@5.", "5. A: gave up, free 1",
            "6. main: free 1, waiting ''"}},

    {"an_interrupt_ends_the_wait_with_nothing_taken",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(0);
            auto& a = cast.make("A", wantsWithin(trace, r, 1, forever));
            a.activateAt(0);
            main.hold(1);
            // The interrupt comes at 1 and A's acquire answers false at that same time, although
            // its limit is forever. The flag and cause 2 are still there when main reads them at
            // 2, and the unit released then stays free because A is no longer queued.
            a.interrupt(2);
            main.hold(1);
            r.release(1);
            trace("main", resourceState(r) + ", A " + interruptState(a));
        },
        {"0. A: asks 1", "1. A: gave up, free 0", "2. main: free 1, waiting '', A interrupted yes cause 2"}},

    {"a_limit_of_zero_less_or_not_a_number_answers_at_once",
        [](Simulation&, Trace& trace, Cast&) {
            // With 1 unit and a request for 2, the first three calls can't be met and have to
            // answer false at time 0 without joining the queue. That they took nothing is shown by
            // the fourth call, which still finds the unit.
            Resource r(1);
            bool zero = r.acquire(2, 0);
            bool negative = r.acquire(2, -1);
            bool nan = r.acquire(2, notANumber);
            // A limit of 0 means no waiting, not no service: units that are free are taken at
            // once.
            bool enough = r.acquire(1, 0);
            trace("main", "zero " + yesNo(zero) + ", negative " + yesNo(negative) + ", not a number " + yesNo(nan) +
                    ", enough " + yesNo(enough) + ", " + resourceState(r));
        },
        {"0. main: zero no, negative no, not a number no, enough yes, free 0, waiting ''"}},

    {"plain_and_limited_waiters_share_one_queue_in_order_of_arrival",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(0);
            cast.make("A", [&](ScriptedProcess& self) {
                    trace("A", "asks 1");
                    r.acquire(1);
                    trace(self.getName(), "got free " + std::to_string(r.available()));
                })
                .activateAt(0);
            cast.make("B", wantsWithin(trace, r, 1, 5)).activateAt(0);
            main.hold(1);
            // One unit is released, yet both waiters are woken and stand in the set at 1. A runs
            // first and takes it; B finds nothing left, queues again and is back at its own
            // deadline, which the set at time 2 shows as B@5.
            r.release(1);
            trace("main", "set " + order());
            main.hold(1);
            trace("main", resourceState(r) + ", set " + order());
            main.hold(5);
        },
        {"0. A: asks 1", "0. B: asks 1", "1. main: set Simulation@1. A@1. B@1.", "1. A: got free 0",
            "2. main: free 0, waiting 'B', set Simulation@2. B@5.", "5. B: gave up, free 0"}},

    // A plain acquire cannot return without its units: an interrupt sends it
    // round its loop (it leaves the queue and joins it again at the end), and
    // the flag is still set when it has them.
    {"an_interrupt_of_a_plain_acquire_requeues_it_and_the_flag_survives",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // A asks first and would be served first if left alone. The interrupt at 1 costs it
            // that turn: the unit released at 2 goes to B, and A gets the one released at 3, with
            // the cause 5 given two time units earlier still readable.
            Resource r(0);
            auto& a = cast.make("A", [&](ScriptedProcess& self) {
                r.acquire(1);
                trace("A", "got, " + interruptState(self));
            });
            a.activateAt(0);
            cast.make("B", [&](ScriptedProcess&) {
                    r.acquire(1);
                    trace("B", "got");
                })
                .activateAt(0);
            main.hold(1);
            a.interrupt(5);
            main.hold(1);
            trace("main", resourceState(r));
            r.release(1);
            main.hold(1);
            trace("main", resourceState(r));
            r.release(1);
            main.hold(1);
        },
        {"2. main: free 0, waiting 'B | A'", "2. B: got", "3. main: free 0, waiting 'A'",
            "3. A: got, interrupted yes cause 5"}},

    {"a_waiter_with_a_limit_on_a_destroyed_resource_answers_false_at_its_deadline",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // The resource is held by pointer so that it can be destroyed in the middle of the
            // run. The pointer is null by the time A's acquire returns, so the body must not go
            // through it again and writes its answer from got and self alone.
            auto r = std::make_unique<Resource>(0);
            cast.make("A", [&](ScriptedProcess& self) {
                    bool got = r->acquire(1, 4);
                    trace("A", std::string("answers ") + (got ? "true" : "false") + ", idle " + yesNo(self.idle()));
                })
                .activateAt(0);
            main.hold(1);
            // Destroying the resource at 1 does not bring A forward: its place in the set stays at
            // 4, the deadline 0 + 4. Stores and the priority resource differ here, as their
            // waiters are woken at the moment of destruction.
            r.reset();
            trace("main", "set " + order());
            main.hold(5);
        },
        {"1. main: set Simulation@1. A@4.", "4. A: answers false, idle no"}},
};

INSTANTIATE_TEST_SUITE_P(AcquireWithALimit, WaitingObjectScenario, ::testing::ValuesIn(acquireScenarios),
    sim::testing::CaseName{});

// --- stores ---

std::string storeState(const Store<int>& s)
{
    // Items are listed in the order in which the store would hand them out, oldest first. The
    // waiting getters and putters are included so that one text shows whether an item was handed
    // over directly or is still lying in the store.
    std::string items;
    for (int i : s.items()) {
        // The space goes before every item but the first, which gives "[5 6]" for two items and
        // "[]" for none.
        if (!items.empty())
            items += ' ';
        items += std::to_string(i);
    }
    return "items [" + items + "], getters '" + names(s.getters()) + "', putters '" +
        names(s.putters()) + "'";
}

ScriptedProcess::Body getsFrom(Trace& trace, Store<int>& s, double limit = forever, Store<int>::Filter f = {})
{
    // The filter is copied into the body, so the caller's lambda may go out of scope before the
    // process runs. An empty filter, the default, accepts whatever item is oldest.
    return [&trace, &s, limit, f](ScriptedProcess& self) {
        trace(self.getName(), "gets");
        // The answer is an optional: empty means that the wait ended without an item, be it by the
        // limit or because the store was destroyed. The trace does not tell these two apart except
        // by the time.
        std::optional<int> item = s.get(limit, f);
        trace(self.getName(), item ? "got " + std::to_string(*item) : std::string("got nothing"));
    };
}

ScriptedProcess::Body putsInto(Trace& trace, Store<int>& s, int item, double limit = forever)
{
    // The item is copied into the body so that the same number can be written after the put,
    // whether it went in or was given up.
    return [&trace, &s, item, limit](ScriptedProcess& self) {
        trace(self.getName(), "puts " + std::to_string(item));
        bool put = s.put(item, limit);
        trace(self.getName(), put ? "put " + std::to_string(item) : "gave up " + std::to_string(item));
    };
}

const Scenario storeScenarios[] = {
    {"items_come_out_oldest_first_and_a_waiting_get_is_handed_the_next_item",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Store<int> s;
            s.put(1);
            s.put(2);
            // The result is read without a test because two items are in the store, so this get
            // has nothing to wait for.
            int first = *s.get();
            trace("main", "got " + std::to_string(first) + ", " + storeState(s));
            // This takes the 2 that is left and drops it, so that A and B find the store empty and
            // have to wait.
            s.get();
            cast.make("A", getsFrom(trace, s)).activateAt(0);
            cast.make("B", getsFrom(trace, s)).activateAt(0);
            main.hold(1);
            trace("main", storeState(s));
            // The item goes straight to A: before A has even run, the store is empty and A has
            // left the getters. B stays queued, because one item serves one get, and is still
            // waiting when the scenario ends.
            s.put(3);
            trace("main", "put 3, set " + order() + ", " + storeState(s));
            main.hold(1);
            trace("main", storeState(s));
        },
        {"0. main: got 1, items [2], getters '', putters ''", "0. A: gets", "0. B: gets",
            "1. main: items [], getters 'A | B', putters ''",
            "1. main: put 3, set Simulation@1. A@1., items [], getters 'B', putters ''", "1. A: got 3",
            "2. main: items [], getters 'B', putters ''"}},

    {"a_full_store_makes_puts_wait_and_a_get_lets_the_first_in",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // With a capacity of 1 the first item fills the store, so P and Q both wait. Q has a
            // limit of 4, P has none.
            Store<int> s(1);
            s.put(1);
            cast.make("P", putsInto(trace, s, 2)).activateAt(0);
            cast.make("Q", putsInto(trace, s, 3, 4)).activateAt(0);
            main.hold(1);
            trace("main", storeState(s));
            // Taking the 1 makes room, and the 2 that P is waiting to put moves in within the same
            // call, before P runs. The store is full again, so Q stays in the queue and gives up
            // at its deadline, 0 + 4 = 4.
            int got = *s.get();
            trace("main", "got " + std::to_string(got) + ", set " + order() + ", " + storeState(s));
            main.hold(5);
            trace("main", storeState(s));
        },
        {"0. P: puts 2", "0. Q: puts 3", "1. main: items [1], getters '', putters 'P | Q'",
            "1. main: got 1, set Simulation@1. P@1. Q@4., items [2], getters '', putters 'Q'", "1. P: put 2",
            "4. Q: gave up 3", "6. main: items [2], getters '', putters ''"}},

    {"a_filtered_get_takes_the_oldest_item_it_accepts_and_others_pass_it",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Store<int> s;
            // Even stands first in the queue but accepts even numbers alone, so it can't be served
            // by the first item, 5. That item passes to Any behind it instead of blocking the
            // queue.
            auto even = [](const int& i) { return i % 2 == 0; };
            cast.make("Even", getsFrom(trace, s, forever, even)).activateAt(0);
            cast.make("Any", getsFrom(trace, s)).activateAt(0);
            main.hold(1);
            s.put(5);
            s.put(6);
            // Both gets have been served by the 5 and the 6, so the 8 finds no one waiting and
            // stays in the store until the filtered get with limit 0 takes it below.
            s.put(8);
            trace("main", "set " + order() + ", " + storeState(s));
            main.hold(1);
            int got = *s.get(0, even);
            trace("main", "filtered get now " + std::to_string(got) + ", " + storeState(s));
        },
        // Each put places what it serves right behind the putter, so the get
        // served by the second put runs first.
        {"0. Even: gets", "0. Any: gets", "1. main: set Simulation@1. Even@1. Any@1., items [8], getters '', putters ''",
            "1. Even: got 6", "1. Any: got 5", "2. main: filtered get now 8, items [], getters '', putters ''"}},

    {"a_get_with_a_limit_gives_up_and_bad_limits_answer_at_once",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Store<int> s(1);
            cast.make("A", getsFrom(trace, s, 2)).activateAt(0);
            main.hold(3);
            // A gave up at 2 and has left the queue, so this item put at 3 stays in the store and
            // fills it. The three puts that follow therefore have no room and, with limits of 0,
            // -1 and not a number, must answer without waiting.
            s.put(1);
            bool full = s.put(2, 0);
            bool negative = s.put(2, -1);
            bool nan = s.put(2, notANumber);
            // The store holds the item 1 and the filter wants 2, so the get fails although the
            // store is not empty. The item it passed over is still listed in the state.
            bool empty = s.get(notANumber, [](const int& i) { return i == 2; }).has_value();
            trace("main", "full " + yesNo(full) + yesNo(negative) + yesNo(nan) + ", no match " + yesNo(empty) + ", " +
                    storeState(s));
        },
        {"0. A: gets", "2. A: got nothing", "3. main: full nonono, no match no, items [1], getters '', putters ''"}},

    {"a_store_destroyed_with_waiters_ends_their_waits_unserved",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto s = std::make_unique<Store<int>>(1);
            s->put(1);
            auto t = std::make_unique<Store<int>>();
            cast.make("P", putsInto(trace, *s, 2)).activateAt(0);
            cast.make("G", getsFrom(trace, *t)).activateAt(0);
            main.hold(1);
            // The putter and the getter wait on different stores, and both are woken at 1. Each
            // waiter is placed right behind main as its store goes, so G, whose store is destroyed
            // second, comes to stand before P.
            s.reset();
            t.reset();
            trace("main", "set " + order());
            main.hold(1);
        },
        {"0. P: puts 2", "0. G: gets", "1. main: set Simulation@1. G@1. P@1.", "1. G: got nothing", "1. P: gave up 2"}},

    {"a_waiter_destroyed_while_it_waits_leaves_the_queue_and_misses_nothing",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Store<int> s;
            cast.make("A", getsFrom(trace, s, 10)).activateAt(0);
            cast.make("B", getsFrom(trace, s)).activateAt(0);
            main.hold(1);
            // The front of the list is A, the process made first. Destroying it has to remove it
            // from the getters and also take its deadline at 10 out of the set; the expected state
            // has neither. The 7 put next then goes to B and is not lost on A.
            cast.processes.front().reset();
            trace("main", "A destroyed, set " + order() + ", " + storeState(s));
            s.put(7);
            main.hold(1);
        },
        {"0. A: gets", "0. B: gets", "1. main: A destroyed, set Simulation@1., items [], getters 'B', putters ''",
            "1. B: got 7"}},
};

INSTANTIATE_TEST_SUITE_P(Stores, WaitingObjectScenario, ::testing::ValuesIn(storeScenarios),
    sim::testing::CaseName{});

// --- levels ---

std::string levelState(const Level& l)
{
    // The amount is written together with both queues because a single put or get may change all
    // three: it alters the amount and may serve waiters on the other side in the same call.
    return "amount " + wholeText(l.amount()) + ", getters '" + names(l.getters()) + "', putters '" +
        names(l.putters()) + "'";
}

ScriptedProcess::Body takes(Trace& trace, Level& l, double amount, double limit = forever)
{
    // The amount and the limit are copied for the later run, the level is held by reference. The
    // amount asked for is written in both cases, since get answers with nothing more than yes or
    // no.
    return [&trace, &l, amount, limit](ScriptedProcess& self) {
        trace(self.getName(), "gets " + wholeText(amount));
        bool got = l.get(amount, limit);
        trace(self.getName(), std::string(got ? "got " : "gave up ") + wholeText(amount));
    };
}

const Scenario levelScenarios[] = {
    {"gets_are_served_in_order_of_arrival_without_overtaking",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // No initial amount is given and the level starts at 0, so both gets wait, A for 30
            // ahead of B for 10.
            Level l({.capacity = 100});
            cast.make("A", takes(trace, l, 30)).activateAt(0);
            cast.make("B", takes(trace, l, 10)).activateAt(0);
            main.hold(1);
            // The 20 now there would cover B's 10, but A stands first and needs 30, so neither is
            // served. Serving B here would let small requests keep a large one waiting without
            // end.
            l.put(20);
            trace("main", "put 20, " + levelState(l));
            // The amount reaches 20 + 25 = 45, which covers A and then B: 45 - 30 - 10 = 5 is
            // left. Both are served within this put and stand in the set in queue order.
            l.put(25);
            trace("main", "put 25, set " + order() + ", " + levelState(l));
            main.hold(1);
        },
        {"0. A: gets 30", "0. B: gets 10", "1. main: put 20, amount 20, getters 'A | B', putters ''",
            "1. main: put 25, set Simulation@1. A@1. B@1., amount 5, getters '', putters ''", "1. A: got 30",
            "1. B: got 10"}},

    {"a_put_waits_for_room_and_a_get_makes_it",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // T's 50 would bring the level to 140, past its capacity of 100, so the put has to
            // wait although there is room for a part of it.
            Level l({.capacity = 100, .initial = 90});
            cast.make("T", [&](ScriptedProcess&) {
                    trace("T", "puts 50");
                    bool put = l.put(50, 10);
                    trace("T", "put " + yesNo(put));
                })
                .activateAt(0);
            main.hold(1);
            trace("main", levelState(l));
            // The get leaves 90 - 40 = 50, which is exactly the room T needs, so its 50 goes in at
            // once. The amount reads 100 again before T has run; T itself learns of it afterwards.
            l.get(40);
            trace("main", "got 40, " + levelState(l));
            main.hold(1);
            trace("main", levelState(l));
        },
        {"0. T: puts 50", "1. main: amount 90, getters '', putters 'T'", "1. main: got 40, amount 100, getters '', "
            "putters ''", "1. T: put yes", "2. main: amount 100, getters '', putters ''"}},

    {"a_request_that_gives_up_lets_the_one_behind_it_be_served",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // The 20 there are enough for B but not for A in front of it. When A gives up at 2,
            // the queue has to be looked at again at that moment, or B would wait for a put that
            // never comes. B takes 10 and 10 are left.
            Level l({.initial = 20});
            cast.make("A", takes(trace, l, 30, 2)).activateAt(0);
            cast.make("B", takes(trace, l, 10)).activateAt(0);
            main.hold(5);
            trace("main", levelState(l));
        },
        {"0. A: gets 30", "0. B: gets 10", "2. A: gave up 30", "2. B: got 10",
            "5. main: amount 10, getters '', putters ''"}},

    {"bad_amounts_are_refused_and_a_limit_passes_unserved",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Level l({.capacity = 10, .initial = 5});
            // None of these calls has a limit, so one that was queued instead of refused would
            // hold main back. Since each is refused and changes nothing, the order in which the
            // calls within this expression run does not matter, and the amount is still 5.
            trace("main", "negative " + yesNo(l.put(-1)) + yesNo(l.get(-1)) + ", not a number " +
                    yesNo(l.put(notANumber)) + yesNo(l.get(notANumber)) + ", above capacity " + yesNo(l.put(11)) +
                    yesNo(l.get(11)) + ", " + levelState(l));
            // A request for 8 is within the capacity of 10 and so may wait, unlike the 11 above.
            // No put comes, and it gives up at 2 with the amount untouched.
            cast.make("A", takes(trace, l, 8, 2)).activateAt(0);
            main.hold(3);
            // A level made with values out of range is brought into range instead: an initial 50
            // is cut to the capacity 10, and a capacity of -4 becomes 0.
            trace("main", levelState(l) + ", clamped " + wholeText(Level({.capacity = 10, .initial = 50}).amount()) + " " +
                    wholeText(Level({.capacity = -4, .initial = notANumber}).capacity()));
        },
        {"0. main: negative nono, not a number nono, above capacity nono, amount 5, getters '', putters ''",
            "0. A: gets 8", "2. A: gave up 8", "3. main: amount 5, getters '', putters '', clamped 10 0"}},
};

INSTANTIATE_TEST_SUITE_P(Levels, WaitingObjectScenario, ::testing::ValuesIn(levelScenarios),
    sim::testing::CaseName{});

// Amounts at the ends of the range of a double: the level always holds a
// finite amount, so that every later request is compared with a number.
const double largest = std::numeric_limits<double>::max();

// The special values get names of their own, so that the traces stay short and wholeText receives
// nothing but finite amounts below the largest double.
std::string amountText(double value)
{
    if (value == largest)
        return "max";
    // Not a number compares unequal to everything, itself included, so it passes the comparison
    // above and needs isnan to be recognised.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return wholeText(value);
}

const Scenario levelRangeScenarios[] = {
    {"amounts_that_are_not_finite_are_refused_and_the_level_stays_a_number",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // Infinite amounts must be refused before any arithmetic: an infinite level would
            // satisfy every get, and infinity minus infinity is not a number, after which each
            // comparison would be false.
            Level l({.initial = 1});
            bool putInf = l.put(infinity);
            bool getInf = l.get(infinity);
            bool limitedInf = l.get(infinity, 5);
            trace("main", "put inf " + yesNo(putInf) + ", get inf " + yesNo(getInf) + yesNo(limitedInf) +
                    ", amount " + amountText(l.amount()));
            // An ordinary get and put check that the level still works after the refusals. G wants
            // 2 and finds 1; the put at 1 brings the amount to 2, G takes it and 0 is left.
            cast.make("G", takes(trace, l, 2)).activateAt(0);
            main.hold(1);
            l.put(1);
            main.hold(1);
            // The initial amount is cut into the range from 0 to the capacity: infinity gives the
            // largest double when no capacity is set and 10 with a capacity of 10, and minus
            // infinity gives 0. A capacity of minus infinity becomes 0.
            trace("main", "amount " + amountText(l.amount()) + ", made with inf " +
                    amountText(Level({.initial = infinity}).amount()) + " " + amountText(Level({.capacity = 10, .initial = infinity}).amount()) + " " +
                    amountText(Level({.initial = -infinity}).amount()) + " " + amountText(Level({.capacity = -infinity, .initial = 1}).capacity()));
        },
        {"0. main: put inf no, get inf nono, amount 1", "0. G: gets 2", "1. G: got 2",
            "2. main: amount 0, made with inf max 10 0 0"}},

    // Without a capacity the largest finite amount is the limit: a put that
    // would go past it waits for room like a put into a full level, in turn.
    {"a_level_without_a_capacity_is_full_at_the_largest_amount",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // The first put fills the level to the largest double. The second, with a limit of 0,
            // answers no at once; adding the two would give infinity.
            Level l;
            bool first = l.put(largest);
            bool second = l.put(largest, 0);
            trace("main", "put max " + yesNo(first) + ", again " + yesNo(second) + ", amount " +
                    amountText(l.amount()));
            // The values are copied into each body because the processes run after the loop has
            // ended. Q's 1 is the telling case: the largest double plus 1 rounds back to itself,
            // so comparing that sum with the limit would wrongly find room.
            for (const auto& [name, asked] : {std::pair{"P", largest}, std::pair{"Q", 1.0}})
                cast.make(name, [&trace, &l, amount = asked](ScriptedProcess& self) {
                        trace(self.getName(), "puts " + amountText(amount));
                        bool put = l.put(amount, 10);
                        trace(self.getName(), std::string(put ? "put" : "gave up") + ", amount " +
                                amountText(l.amount()));
                    })
                    .activateAt(0);
            main.hold(1);
            // This empties the level and P's put fills it again in the same call, so Q is left
            // waiting with no room. The second get, at 2, empties it once more and lets Q's 1 in,
            // which is the amount at the end.
            l.get(largest);
            trace("main", "got max, putters '" + names(l.putters()) + "'");
            main.hold(1);
            l.get(largest);
            main.hold(1);
            trace("main", "amount " + amountText(l.amount()));
        },
        {"0. main: put max yes, again no, amount max", "0. P: puts max", "0. Q: puts 1",
            "1. main: got max, putters 'Q'", "1. P: put, amount max", "2. Q: put, amount 1", "3. main: amount 1"}},

    // 0.03 + (0.3 - 0.03) comes out above 0.3 in doubles: the put that fits
    // the room fills the level exactly to its capacity, and room is 0.
    {"a_put_that_fits_the_room_never_takes_the_level_past_its_capacity",
        [](Simulation&, Trace& trace, Cast&) {
            // The room is worked out as 0.3 - 0.03 and the put is compared with that. Adding the
            // 0.27 afterwards may round to just above 0.3, so the result has to be held at the
            // capacity, and the check below asks for exact equality.
            Level l({.capacity = 0.3, .initial = 0.03});
            bool put = l.put(0.27);
            // With the level full, a put of 0 still fits the room of 0 and is accepted without
            // waiting. Had the level gone past its capacity, the room would be negative and this
            // put would be refused.
            bool nothing = l.put(0, 0);
            trace("main", "put " + yesNo(put) + ", at capacity " + yesNo(l.amount() == l.capacity()) +
                    ", put 0 " + yesNo(nothing));
        },
        {"0. main: put yes, at capacity yes, put 0 yes"}},
};

INSTANTIATE_TEST_SUITE_P(LevelRange, WaitingObjectScenario, ::testing::ValuesIn(levelRangeScenarios),
    sim::testing::CaseName{});

// --- the priority resource ---

ScriptedProcess::Body asksAt(Trace& trace, PriorityResource& r, int n, int priority, double limit = forever)
{
    // Units that are got are not released by this body, so a process made with it leaves them
    // taken when it ends. The scenarios count on that when they check the free units later.
    return [&trace, &r, n, priority, limit](ScriptedProcess& self) {
        trace(self.getName(), "asks " + std::to_string(n) + " at " + std::to_string(priority));
        bool got = r.acquire(n, Priority{priority}, limit);
        trace(self.getName(), std::string(got ? "got" : "gave up") + ", free " + std::to_string(r.available()));
    };
}

const Scenario priorityScenarios[] = {
    {"the_queue_is_served_most_urgent_first_and_in_arrival_order_among_equals",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1);
            // Main takes the one unit first, so all four processes queue up before any is served
            // and the order can be read in full.
            r.acquire(1);
            // Each takes the unit, uses it for 1 and gives it back.
            auto uses = [&](int priority) {
                // The priority is a parameter of the outer lambda, which has returned by the time
                // the process runs, so it must be copied into the body. A reference to it would
                // dangle.
                return [&trace, &r, priority](ScriptedProcess& self) {
                    trace(self.getName(), "asks at " + std::to_string(priority));
                    r.acquire(1, Priority{priority});
                    trace(self.getName(), "got");
                    self.hold(1);
                    r.release(1);
                };
            };
            cast.make("Low", uses(0)).activateAt(0);
            cast.make("High1", uses(5)).activateAt(0);
            cast.make("Mid", uses(2)).activateAt(0);
            cast.make("High2", uses(5)).activateAt(0);
            main.hold(1);
            trace("main", "waiting '" + names(r.waiting()) + "'");
            // Each user holds for 1 and hands the unit on, so the services start at 1, 2, 3 and 4.
            // High1 goes before High2 by arrival, and Low comes last although it asked first.
            r.release(1);
            main.hold(10);
            trace("main", "free " + std::to_string(r.available()));
        },
        {"0. Low: asks at 0", "0. High1: asks at 5", "0. Mid: asks at 2", "0. High2: asks at 5",
            "1. main: waiting 'High1 | High2 | Mid | Low'", "1. High1: got", "2. High2: got", "3. Mid: got",
            "4. Low: got", "11. main: free 1"}},

    {"a_preemptive_resource_takes_the_units_of_the_least_urgent_holder_who_learns_what_was_left",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // The second argument makes the resource preemptive: a more urgent request may take
            // units from a holder instead of waiting in the queue.
            PriorityResource r(1, true);
            cast.make("Job", [&](ScriptedProcess& self) {
                    r.acquire(1, Priority{0});
                    trace("Job", "starts 10");
                    // The hold is cut short at 4 and returns 10 - 4 = 6, the time still to serve.
                    // The job has to ask held() to know whether it still has its unit; here it has
                    // none, so its release gives back 0 and can't return the unit that Urgent now
                    // holds.
                    double left = self.holdInterruptibly(10);
                    trace("Job", "left " + wholeText(left) + ", " + interruptState(self) + ", holds " +
                            std::to_string(r.held(self)) + ", release gives back " + std::to_string(r.release(1)));
                })
                .activateAt(0);
            cast.make("Urgent", asksAt(trace, r, 1, 9)).activateAt(4);
            main.hold(5);
            trace("main", "free " + std::to_string(r.available()));
        },
        {"0. Job: starts 10", "4. Urgent: asks 1 at 9", "4. Urgent: got, free 0",
            "4. Job: left 6, interrupted yes cause -1, holds 0, release gives back 0", "5. main: free 0"}},

    {"no_holder_is_preempted_when_that_would_not_free_enough_or_in_a_plain_priority_resource",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource preemptive(2, true);
            PriorityResource plain(1);
            cast.make("Holder", [&](ScriptedProcess& self) {
                    preemptive.acquire(1, Priority{0});
                    plain.acquire(1, Priority{0});
                    self.hold(10);
                    // An unset flag after the full 10 shows that neither request touched this
                    // holder.
                    trace("Holder", interruptState(self));
                })
                .activateAt(0);
            // Main's own unit is held at priority 9, the same as Big's request, so it can't be
            // taken. That leaves Holder's single unit, fewer than the 2 that Big wants. Taking it
            // would cost Holder its service and still not serve Big, so nothing is taken.
            preemptive.acquire(1, Priority{9});
            cast.make("Big", asksAt(trace, preemptive, 2, 9, 1)).activateAt(1);
            cast.make("Plain", asksAt(trace, plain, 1, 9, 1)).activateAt(1);
            main.hold(20);
        },
        {"1. Big: asks 2 at 9", "1. Plain: asks 1 at 9", "2. Big: gave up, free 0", "2. Plain: gave up, free 0",
            "10. Holder: interrupted no cause 0"}},

    {"a_request_that_gives_up_lets_a_less_urgent_one_behind_it_be_served",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // Main holds one of the 2 units. The other is free, but Small must wait behind the
            // more urgent Big, which wants both.
            PriorityResource r(2);
            r.acquire(1);
            // When Big gives up at 3, the free unit is granted to Small before Big goes on, which
            // is why Big itself already writes "free 0".
            cast.make("Big", asksAt(trace, r, 2, 5, 3)).activateAt(0);
            cast.make("Small", asksAt(trace, r, 1, 0)).activateAt(0);
            main.hold(5);
        },
        {"0. Big: asks 2 at 5", "0. Small: asks 1 at 0", "3. Big: gave up, free 0", "3. Small: got, free 0"}},

    {"bad_requests_answer_at_once_and_a_destroyed_resource_ends_the_waits_unserved",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto r = std::make_unique<PriorityResource>(2);
            // Asking for 0 units is granted at once and takes nothing, while -1 and 3 are refused.
            // The 3 is more than the resource has, so waiting for it could never end.
            bool none = r->acquire(0);
            bool negative = r->acquire(-1);
            bool tooMany = r->acquire(3);
            int givenBack = r->release(1);
            trace("main", "none " + yesNo(none) + ", negative " + yesNo(negative) + ", too many " + yesNo(tooMany) +
                    ", release by a non-holder " + std::to_string(givenBack) + ", free " +
                    std::to_string(r->available()));
            r->acquire(2);
            for (const char* name : {"A", "B"})
                cast.make(name, [&](ScriptedProcess& self) {
                        // One waiter has a limit and the other has none. Both must answer false at
                        // 1, when the resource is destroyed; A does not wait for its deadline at
                        // 5.
                        bool got = r->acquire(1, Priority{1}, self.getName() == "A" ? 5.0 : forever);
                        trace(self.getName(), got ? "got" : "gave up");
                    })
                    .activateAt(0);
            main.hold(1);
            r.reset();
            main.hold(1);
        },
        {"0. main: none yes, negative no, too many no, release by a non-holder 0, free 2", "1. A: gave up",
            "1. B: gave up"}},

    {"a_holder_destroyed_without_releasing_keeps_its_units_taken_and_is_never_preempted",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(2, true);
            cast.make("Gone", [&](ScriptedProcess& self) {
                    r.acquire(2, Priority{0});
                    self.hold(10);
                })
                .activateAt(0);
            main.hold(1);
            // Destroying Gone does not return its 2 units: it took them with a plain acquire,
            // which leaves nothing in the body to release them. There is also no process left to
            // take them from, so Urgent, despite its priority of 9, waits out its limit from 1 to
            // 3.
            cast.processes.front().reset();
            // Made right after, so it may well take the destroyed one's place
            // in memory: it still holds nothing.
            cast.make("Later", [&](ScriptedProcess& self) {
                    // Holdings must not be looked up by the address of the process alone, or Later
                    // could be taken for Gone and be credited with 2 units.
                    trace("Later", "holds " + std::to_string(r.held(self)) + ", release gives back " +
                            std::to_string(r.release(2)));
                })
                .activateAt(2);
            cast.make("Urgent", asksAt(trace, r, 1, 9, 2)).activateAt(1);
            main.hold(5);
            trace("main", "free " + std::to_string(r.available()) + ", preemptions " +
                    std::to_string(r.preemptions()));
        },
        {"1. Urgent: asks 1 at 9", "2. Later: holds 0, release gives back 0", "3. Urgent: gave up, free 0",
            "6. main: free 0, preemptions 0"}},
};

INSTANTIATE_TEST_SUITE_P(PriorityResources, WaitingObjectScenario, ::testing::ValuesIn(priorityScenarios),
    sim::testing::CaseName{});

std::string holding(const PriorityResource& r, const Process& p)
{
    // The units held and the interrupt state are shown together because a preempted process is
    // known by both: it holds fewer units than before and its flag is set with cause -1.
    return "holds " + std::to_string(r.held(p)) + ", " + interruptState(p);
}

const Scenario preemptionScenarios[] = {
    // V is granted the unit by a release and loses it to its releaser's
    // more urgent request before it runs: its request did not end with the
    // unit, so it answers false, and it learns of the preemption.
    {"a_grant_taken_back_before_its_waiter_runs_is_not_reported_as_held",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1, true);
            cast.make("H", [&](ScriptedProcess& self) {
                    r.acquire(1, Priority{0});
                    self.hold(1);
                    r.release(1);
                    // H does not pause between the release and this request, so V has been granted
                    // the unit but has not run. H takes it back at once; had it held in between, V
                    // would have come out of its acquire with the unit.
                    bool again = r.acquire(1, Priority{9});
                    trace("H", "again " + yesNo(again) + ", " + holding(r, self));
                    self.hold(5);
                    r.release(1);
                })
                .activateAt(0);
            cast.make("V", [&](ScriptedProcess& self) {
                    // V does not ask again after the false answer, so the unit is free once H
                    // releases it at 6, and the count of preemptions stays at 1.
                    bool got = r.acquire(1, Priority{0});
                    trace("V", std::string(got ? "got" : "gave up") + ", " + holding(r, self));
                })
                .activateAt(0);
            main.hold(10);
            trace("main", "free " + std::to_string(r.available()) + ", preemptions " +
                    std::to_string(r.preemptions()));
        },
        {"1. H: again yes, holds 1, interrupted no cause 0", "1. V: gave up, holds 0, interrupted yes cause -1",
            "10. main: free 1, preemptions 1"}},

    // U takes 1 of the 3 units that it preempted; the 2 others serve the
    // waiter at once instead of lying idle until the next release.
    {"units_freed_by_a_preemption_beyond_the_request_serve_the_queue",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // Holder has all 3 units in a single grant, and a preemption takes that grant whole.
            // Of the 3, U keeps 1 and W gets 1, which leaves the "free 1" that U writes.
            PriorityResource r(3, true);
            cast.make("Holder", [&](ScriptedProcess& self) {
                    r.acquire(3, Priority{0});
                    double left = self.holdInterruptibly(100);
                    trace("Holder", "left " + wholeText(left) + ", " + holding(r, self));
                })
                .activateAt(0);
            // W asks at priority 0, the same as Holder, so it waits: a preemption needs a request
            // more urgent than the holder.
            cast.make("W", asksAt(trace, r, 1, 0)).activateAt(0);
            cast.make("U", [&](ScriptedProcess& self) {
                    bool got = r.acquire(1, Priority{5});
                    // The set is read by U while it is running. W, newly served, stands before
                    // Holder, so it goes on first; Holder then finds 100 - 1 = 99 left of its
                    // hold.
                    trace("U", std::string(got ? "got" : "gave up") + ", free " + std::to_string(r.available()) +
                            ", waiting '" + names(r.waiting()) + "', set " + order());
                    self.hold(20);
                    r.release(1);
                })
                .activateAt(1);
            main.hold(30);
        },
        {"0. W: asks 1 at 0", "1. U: got, free 1, waiting '', set U@1. W@1. Holder@1. Simulation@30.",
            "1. W: got, free 1", "1. Holder: left 99, holds 0, interrupted yes cause -1"}},

    // H passivates as the last scheduled process and goes on running with
    // none current; its release gives the unit to W, who runs once H ends.
    {"a_holder_running_with_no_process_current_releases_to_the_queue",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1);
            cast.make("H", [&](ScriptedProcess& self) {
                    r.acquire(1);
                    self.hold(1);
                    self.passivate();
                    // This is read before the release, since the release puts W into the set. With
                    // no process current the clock reads 0, so H's step is written at 0 although
                    // it has held for 1, and W and main go on from 0 as well.
                    const bool noneCurrent = current() == nullptr;
                    const int given = r.release(1);
                    trace("H", "none current " + yesNo(noneCurrent) + ", gives back " + std::to_string(given) +
                            ", set " + order());
                })
                .activateAt(0);
            cast.make("W", [&](ScriptedProcess& self) {
                    bool got = r.acquire(1);
                    trace("W", std::string(got ? "got" : "gave up") + ", " + holding(r, self));
                    // Main passivated itself below and has no place in the set, so W has to
                    // activate it for the last line to be written. W keeps its unit, hence "free
                    // 0".
                    main.activateNow();
                })
                .activateAt(0);
            // Main steps out of the set so that H is the last process scheduled when it passivates
            // in its turn. W is in the resource's queue, not in the set.
            main.passivate();
            trace("main", "free " + std::to_string(r.available()));
        },
        {"0. H: none current yes, gives back 1, set W@0.", "0. W: got, holds 1, interrupted no cause 0",
            "0. main: free 0"}},

    // One process with two grants: a release gives back from the latest,
    // and a preemption takes only the grant below the requester's priority.
    {"grants_of_one_holder_go_back_latest_first_and_are_preempted_one_by_one",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(3, true);
            cast.make("P", [&](ScriptedProcess& self) {
                    r.acquire(1, Priority{0});
                    r.acquire(2, Priority{3});
                    // The release takes 1 unit from the later grant of 2 at priority 3. P is left
                    // with two grants of 1 unit each, at priorities 0 and 3.
                    const int given = r.release(1);
                    trace("P", "gave back " + std::to_string(given) + ", " + holding(r, self) + ", free " +
                            std::to_string(r.available()));
                    const double left = self.holdInterruptibly(5);
                    trace("P", "left " + wholeText(left) + ", " + holding(r, self));
                    // Five are asked to be given back, but P holds just 1, and the answer is the
                    // number really returned.
                    const int rest = r.release(5);
                    trace("P", "gave back " + std::to_string(rest) + ", free " + std::to_string(r.available()));
                })
                .activateAt(0);
            // U needs 2 at priority 2: one unit is free and the other comes from P's grant at
            // priority 0. The grant at priority 3 is more urgent than U and stays with P.
            cast.make("U", asksAt(trace, r, 2, 2)).activateAt(1);
            main.hold(10);
        },
        {"0. P: gave back 1, holds 2, interrupted no cause 0, free 1", "1. U: asks 2 at 2", "1. U: got, free 0",
            "1. P: left 4, holds 1, interrupted yes cause -1", "1. P: gave back 1, free 1"}},

    // The queue's order while requests leave it from the middle and from
    // the end of their priority (given up, interrupted, destroyed) and new
    // ones come: each new one goes behind the last one at least as urgent
    // that is still there.
    {"requests_that_leave_keep_the_order_of_those_that_come_after",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1);
            r.acquire(1);
            auto uses = [&](int priority, double limit) {
                return [&trace, &r, priority, limit](ScriptedProcess& self) {
                    // A request that ended without the unit must return here; going on would hold
                    // for 1 and then release a unit that it does not have.
                    if (!r.acquire(1, Priority{priority}, limit)) {
                        trace(self.getName(), "gave up");
                        return;
                    }
                    trace(self.getName(), "got");
                    self.hold(1);
                    r.release(1);
                };
            };
            cast.make("A", uses(5, forever)).activateAt(0);
            cast.make("B", uses(5, 1)).activateAt(0);
            cast.make("C", uses(3, forever)).activateAt(0);
            auto& d = cast.make("D", uses(3, forever));
            d.activateAt(0);
            auto& e = cast.make("E", uses(1, forever));
            e.activateAt(0);
            main.hold(2);
            trace("main", "waiting '" + names(r.waiting()) + "'");
            // E is interrupted and D destroyed, so each leaves from the end of its own priority.
            // That is the delicate case: a newcomer of priority 3 or 1 must not be placed behind a
            // request that is gone.
            e.interrupt(1);
            // The list owns the processes, so D is found by its address and reset in place. The
            // entry stays behind as a null pointer, and the loop goes on over an unchanged list.
            for (auto& p : cast.processes)
                if (p.get() == &d)
                    p.reset();
            cast.make("F", uses(5, forever)).activateAt(2);
            cast.make("G", uses(3, forever)).activateAt(2);
            cast.make("H", uses(1, forever)).activateAt(2);
            cast.make("I", uses(9, forever)).activateAt(2);
            main.hold(1);
            trace("main", "waiting '" + names(r.waiting()) + "'");
            // From here the unit passes on every 1, so the "got" lines from 3 to 8 repeat the
            // queue shown just before, this time as the order of service.
            r.release(1);
            main.hold(10);
        },
        {"1. B: gave up", "2. main: waiting 'A | C | D | E'", "2. E: gave up", "3. main: waiting 'I | A | F | C | G | H'",
            "3. I: got", "4. A: got", "5. F: got", "6. C: got", "7. G: got", "8. H: got"}},
};

INSTANTIATE_TEST_SUITE_P(Preemption, WaitingObjectScenario, ::testing::ValuesIn(preemptionScenarios),
    sim::testing::CaseName{});

// --- waiting objects local to a body ---

// The owner's body makes the object, lets W wait on it and is destroyed while
// it holds; the object goes as the body unwinds. Its waits end unserved, as
// for an object destroyed any other way, and the run goes on.
template <class Object, class Make, class Prepare, class Wait>
Scenario localObject(const char* name, Make make, Prepare prepare, Wait wait)
{
    // All kinds of object share one expected trace, so an entry in the table supplies just how to
    // make the object, how to bring it into a state where W has to wait, and the wait itself,
    // which must give true when served.
    return {name,
        [make, prepare, wait](Simulation& main, Trace& trace, Cast& cast) {
            // Owner sets this pointer when it runs. It is activated before W at the same time, so
            // the object exists by the time W waits on it.
            Object* shared = nullptr;
            cast.make("Owner", [&](ScriptedProcess& self) {
                    // The object lives in Owner's suspended body, not in the scenario, so
                    // destroying Owner during its hold of 100 destroys the object while W is
                    // queued on it.
                    Object local = make();
                    prepare(local);
                    shared = &local;
                    self.hold(100);
                })
                .activateAt(0);
            cast.make("W", [&](ScriptedProcess&) {
                    trace("W", "waits");
                    // The object is gone once the wait returns, so W writes its answer without
                    // touching it again.
                    trace("W", wait(*shared) ? "served" : "not served");
                })
                .activateAt(0);
            main.hold(1);
            cast.processes.front().reset();
            // W must already stand in the set at 1. This also holds for the event waited for with
            // a limit of 50: its waiter is brought forward from its deadline.
            trace("main", "Owner destroyed, set " + order());
            main.hold(1);
            trace("main", "goes on");
        },
        {"0. W: waits", "1. main: Owner destroyed, set Simulation@1. W@1.", "1. W: not served", "2. main: goes on"}};
}

// For objects that make W wait as they are: an untriggered event, an empty store or an empty
// level. The others have to be filled or taken first.
const auto nothingToPrepare = [](auto&) {};

// The objects listed here wake their waiters as they are destroyed. A Resource would not fit this
// trace, as its waiter with a limit answers at its deadline.
const Scenario localObjectScenarios[] = {
    localObject<Event>(
        "an_event", [] { return Event(); }, nothingToPrepare, [](Event& e) { return e.wait(); }),
    localObject<Event>(
        "an_event_waited_for_with_a_limit", [] { return Event(); }, nothingToPrepare,
        [](Event& e) { return e.wait(50); }),
    localObject<Store<int>>(
        "a_store", [] { return Store<int>(); }, nothingToPrepare,
        [](Store<int>& s) { return s.get().has_value(); }),
    localObject<Store<int>>(
        "a_full_store", [] { return Store<int>(1); }, [](Store<int>& s) { s.put(1); },
        [](Store<int>& s) { return s.put(2); }),
    localObject<PriorityStore<int>>(
        "a_priority_store", [] { return PriorityStore<int>(); }, nothingToPrepare,
        [](PriorityStore<int>& s) { return s.get().has_value(); }),
    localObject<PriorityStore<int>>(
        "a_full_priority_store", [] { return PriorityStore<int>(1); }, [](PriorityStore<int>& s) { s.put(1); },
        [](PriorityStore<int>& s) { return s.put(2, Priority{4}); }),
    localObject<Level>(
        "a_level", [] { return Level(); }, nothingToPrepare, [](Level& l) { return l.get(1); }),
    localObject<PriorityResource>(
        "a_priority_resource", [] { return PriorityResource(1); }, [](PriorityResource& r) { r.acquire(1); },
        [](PriorityResource& r) { return r.acquire(1, Priority{0}); }),
};

INSTANTIATE_TEST_SUITE_P(LocalObjectOfADestroyedBody, WaitingObjectScenario, ::testing::ValuesIn(localObjectScenarios),
    sim::testing::CaseName{});

// The owner's body keeps a guard whose destructor serves W (a scoped
// holding of units, say): when the owner is destroyed while it holds, the
// guard's work is done for the destroyer as the body unwinds, and W is
// served as if the destroyer had done it.
struct Shared {
    // It starts with no units, so W waits until the guard's release brings the first one.
    Resource resource{0};
    // It has one unit, which Owner must take in its prepare step; otherwise W would be served at 0
    // without waiting.
    PriorityResource priority{1};
    Event event;
    Store<int> store;
    Level level;
};

template <class Prepare, class OnExit, class Wait>
Scenario guardOfADestroyedBody(const char* name, Prepare prepare, OnExit onExit, Wait wait)
{
    return {name,
        [prepare, onExit, wait](Simulation& main, Trace& trace, Cast& cast) {
            // Unlike the local objects above, these belong to the scenario and outlive Owner, so
            // the guard can still use them while Owner's body unwinds.
            Shared shared;
            struct Guard {
                OnExit onExit;
                Shared& shared;
                // The destructor runs inside the reset of Owner, with main as the current process.
                // Whatever it wakes is therefore placed right behind main, which gives the set
                // "Simulation@1. W@1.".
                ~Guard() { onExit(shared); }
            };
            cast.make("Owner", [&](ScriptedProcess& self) {
                    prepare(shared);
                    // The guard is made directly in place, without a copy, so its action runs
                    // exactly once. It comes after the prepare step because it undoes what that
                    // step took.
                    Guard guard{onExit, shared};
                    self.hold(100);
                })
                .activateAt(0);
            cast.make("W", [&](ScriptedProcess&) {
                    trace("W", "waits");
                    trace("W", wait(shared) ? "served" : "not served");
                })
                .activateAt(0);
            main.hold(1);
            cast.processes.front().reset();
            trace("main", "Owner destroyed, set " + order());
            main.hold(1);
        },
        {"0. W: waits", "1. main: Owner destroyed, set Simulation@1. W@1.", "1. W: served"}};
}

// Each wait has to prove that W was really served. The plain acquire is judged by the free units,
// 0 once W has taken the one released; the store's get is compared with 7, which an empty answer
// does not equal; the others return true.
const Scenario guardScenarios[] = {
    guardOfADestroyedBody(
        "a_resource_release", [](Shared&) {}, [](Shared& s) { s.resource.release(1); },
        [](Shared& s) {
            s.resource.acquire(1);
            return s.resource.available() == 0;
        }),
    guardOfADestroyedBody(
        "a_priority_resource_release", [](Shared& s) { s.priority.acquire(1); },
        [](Shared& s) { s.priority.release(1); }, [](Shared& s) { return s.priority.acquire(1); }),
    guardOfADestroyedBody(
        "an_event_trigger", [](Shared&) {}, [](Shared& s) { s.event.trigger(); },
        [](Shared& s) { return s.event.wait(); }),
    guardOfADestroyedBody(
        "a_store_put", [](Shared&) {}, [](Shared& s) { s.store.put(7); },
        [](Shared& s) { return s.store.get() == 7; }),
    guardOfADestroyedBody(
        "a_level_put", [](Shared&) {}, [](Shared& s) { s.level.put(2); },
        [](Shared& s) { return s.level.get(2); }),
};

INSTANTIATE_TEST_SUITE_P(GuardOfADestroyedBody, WaitingObjectScenario, ::testing::ValuesIn(guardScenarios),
    sim::testing::CaseName{});

} // namespace
} // namespace sim

namespace sim {
namespace {

// Items move through a store, never copied: a store of move-only items hands
// each one to exactly one getter, and a capacity of 0 holds one item.
TEST(StoreItems, MoveOnlyItemsPassThroughAndCapacityZeroHoldsOne)
{
    runSimulation([](Simulation&) {
        // A capacity of 0 is raised to 1, so the first put succeeds and the second, with a limit
        // of 0, is refused.
        Store<std::unique_ptr<int>> s(0);
        EXPECT_EQ(s.capacity(), 1u);
        EXPECT_TRUE(s.put(std::make_unique<int>(4)));
        EXPECT_FALSE(s.put(std::make_unique<int>(5), 0)) << "the store is full";
        std::optional<std::unique_ptr<int>> item = s.get(0);
        // The assertion comes before the item is read, because the double dereference goes through
        // the optional and then the pointer and would be undefined on an empty answer.
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(**item, 4);
        // The store is empty after one get: the item was handed over and the refused 5 left
        // nothing behind.
        EXPECT_FALSE(s.get(0).has_value());
    });
}

} // namespace
} // namespace sim
