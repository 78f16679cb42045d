// Waking a waiter from a thread that does not hold the processor (a plain
// std::thread): the call changes nothing, so the waiter stays in its queue
// and is served later, when a process of the run makes the same call.

#include <simulation/event.h>
#include <simulation/level.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/store.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "interaction_texts.h"

namespace sim {
namespace {

using testing::Cast;
using testing::Lines;
using testing::order;
using testing::Trace;

// One waiting object, a process W waiting on it, and the call that serves W.
struct Objects {
    Event event;
    Store<int> store{1};
    Level level{{.capacity = 10}};
};

struct ForeignServeCase {
    const char* name;
    // What W waits for; answers whether it got it.
    std::function<bool(Objects&)> wait;
    // The call that serves W; its answer where it has one.
    std::function<bool(Objects&)> serve;
    friend void PrintTo(const ForeignServeCase& c, std::ostream* out) { *out << c.name; }
};

class ForeignServe : public ::testing::TestWithParam<ForeignServeCase> {};

TEST_P(ForeignServe, ChangesNothingAndTheWaiterIsServedLater)
{
    Trace trace;
    runSimulation([&](Simulation& main) {
        Cast cast;
        Objects objects;
        cast.make("W", [&](auto&) {
                trace("W", "waits");
                trace("W", GetParam().wait(objects) ? "served" : "not served");
            })
            .activateAt(1);
        main.hold(2); // W now waits
        const std::string before = order();
        const double amountBefore = objects.level.amount();
        bool foreignAnswer = true;
        std::thread plain([&] { foreignAnswer = GetParam().serve(objects); });
        plain.join();
        EXPECT_FALSE(foreignAnswer);
        EXPECT_EQ(order(), before);
        EXPECT_FALSE(objects.event.triggered());
        EXPECT_EQ(objects.level.amount(), amountBefore);
        main.hold(1);
        trace("main", "serves");
        EXPECT_TRUE(GetParam().serve(objects));
        main.hold(1);
    });
    EXPECT_EQ(trace.lines, (Lines{"1. W: waits", "3. main: serves", "3. W: served"}));
}

const ForeignServeCase foreignServes[] = {
    {"event_trigger", [](Objects& o) { return o.event.wait(); },
        [](Objects& o) {
            o.event.trigger();
            return o.event.triggered();
        }},
    {"store_put", [](Objects& o) { return o.store.get().has_value(); }, [](Objects& o) { return o.store.put(7); }},
    {"level_put", [](Objects& o) { return o.level.get(4); }, [](Objects& o) { return o.level.put(4); }},
    {"level_get_making_room",
        [](Objects& o) {
            // Fills the level to 10 first; then waits for room for 5 more.
            o.level.put(10);
            return o.level.put(5);
        },
        [](Objects& o) { return o.level.get(10); }},
};

INSTANTIATE_TEST_SUITE_P(Calls, ForeignServe, ::testing::ValuesIn(foreignServes),
                         [](const auto& instance) { return std::string(instance.param.name); });

// An interrupt from a thread that does not hold the processor of the
// target's run: a plain thread, or the main block of another run going on at
// the same time on a host thread of its own. It is refused like every other
// operation from there: it answers false and changes nothing, and the
// target's hold runs its full length.
struct ForeignInterruptCase {
    const char* name;
    std::function<bool(Process&)> interrupt;
    friend void PrintTo(const ForeignInterruptCase& c, std::ostream* out) { *out << c.name; }
};

class ForeignInterrupt : public ::testing::TestWithParam<ForeignInterruptCase> {};

TEST_P(ForeignInterrupt, IsRefusedAndChangesNothing)
{
    Trace trace;
    runSimulation([&](Simulation& main) {
        Cast cast;
        auto& w = cast.make("W", [&](auto& self) {
            double left = self.holdInterruptibly(5);
            trace("W", "left " + std::to_string(left) + ", interrupted " + (self.interrupted() ? "yes" : "no"));
        });
        w.activateAt(0);
        main.hold(1);
        const std::string before = order();
        bool answer = true;
        std::thread other([&] { answer = GetParam().interrupt(w); });
        other.join();
        EXPECT_FALSE(answer);
        EXPECT_FALSE(w.interrupted());
        EXPECT_EQ(order(), before);
        main.hold(10);
    });
    EXPECT_EQ(trace.lines, (Lines{"5. W: left 0.000000, interrupted no"}));
}

const ForeignInterruptCase foreignInterrupts[] = {
    {"from_a_plain_thread", [](Process& w) { return w.interrupt(3); }},
    {"from_another_run_on_its_own_host_thread",
        [](Process& w) {
            bool answer = true;
            runSimulation([&](Simulation& other) {
                other.hold(1);
                answer = w.interrupt(3);
                other.hold(1);
            });
            return answer;
        }},
};

INSTANTIATE_TEST_SUITE_P(Callers, ForeignInterrupt, ::testing::ValuesIn(foreignInterrupts),
                         [](const auto& instance) { return std::string(instance.param.name); });

} // namespace
} // namespace sim
