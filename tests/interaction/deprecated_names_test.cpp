// The names that the vocabulary replaced go on working, for one release, as
// the names that replace them: the same level made, the same priorities, the
// same hold, the same figures. Their deprecation warnings are silenced here
// and only here.

#include <simulation/level.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/store.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "allow_deprecated.h"
#include "case_name.h"
#include "interaction_texts.h"
#include "special_values.h"

namespace sim {
namespace {

using namespace sim::testing;

using testing::infinity;
using testing::notANumber;

struct LevelMaking {
    const char* name;
    double initial;
    double capacity;
};

class LevelMadeTheOldWay : public ::testing::TestWithParam<LevelMaking> {};

TEST_P(LevelMadeTheOldWay, IsTheLevelMadeFromItsOptions)
{
    const LevelMaking& m = GetParam();
    SIMULATION_ALLOW_DEPRECATED_BEGIN
    const Level old(m.initial, m.capacity, "tank");
    SIMULATION_ALLOW_DEPRECATED_END
    const Level made({.capacity = m.capacity, .initial = m.initial}, "tank");
    EXPECT_EQ(old.amount(), made.amount());
    EXPECT_EQ(old.capacity(), made.capacity());
    EXPECT_EQ(old.getters().getName(), "tank getters");
}

const LevelMaking levelMakings[] = {
    {"both_in_range", 5, 10},
    {"initial_above_the_capacity", 50, 10},
    {"no_capacity", 3, infinity},
    {"initial_infinite", infinity, infinity},
    {"initial_not_a_number_and_capacity_below_zero", notANumber, -4},
    {"capacity_not_a_number", 1, notANumber},
};

INSTANTIATE_TEST_SUITE_P(Deprecated, LevelMadeTheOldWay, ::testing::ValuesIn(levelMakings), sim::testing::CaseName{});

// acquire(n, int, maxWait) takes the int as a priority, as it always did:
// the queue comes out in the order of those priorities, and the limit still
// ends a wait.
TEST(DeprecatedNames, AcquireWithABareIntTakesItAsAPriority)
{
    Trace trace;
    runSimulation([&](Simulation& main) {
        Cast cast;
        PriorityResource r(1);
        r.acquire(1);
        for (const auto& [name, urgency] : {std::pair{"Low", 1}, std::pair{"High", 7}, std::pair{"Brief", 4}})
            cast.make(name, [&trace, &r, priority = urgency](ScriptedProcess& self) {
                    SIMULATION_ALLOW_DEPRECATED_BEGIN
                    const bool got = r.acquire(1, priority, self.getName() == "Brief" ? 2.0 : forever);
                    SIMULATION_ALLOW_DEPRECATED_END
                    trace(self.getName(), got ? "got" : "gave up");
                    if (got) {
                        self.hold(1);
                        r.release(1);
                    }
                })
                .activateAt(0);
        main.hold(1);
        trace("main", "waiting '" + names(r.waiting()) + "'");
        main.hold(2);
        r.release(1);
        main.hold(5);
    });
    EXPECT_EQ(trace.lines, (Lines{"1. main: waiting 'High | Brief | Low'", "2. Brief: gave up", "3. High: got",
                               "4. Low: got"}));
}

// The free holdInterruptibly is the current process's own.
TEST(DeprecatedNames, FreeHoldInterruptiblyIsTheCurrentProcesssOwn)
{
    Trace trace;
    runSimulation([&](Simulation& main) {
        ScriptedProcess a([&](ScriptedProcess& self) {
            SIMULATION_ALLOW_DEPRECATED_BEGIN
            const double cut = holdInterruptibly(10);
            const double whole = holdInterruptibly(2);
            SIMULATION_ALLOW_DEPRECATED_END
            trace("A", "left " + std::to_string(static_cast<int>(cut)) + " then " +
                    std::to_string(static_cast<int>(whole)) + ", " + interruptState(self));
        });
        a.setName("A");
        a.activateAt(0);
        main.hold(3);
        a.interrupt(6);
        main.hold(5);
        SIMULATION_ALLOW_DEPRECATED_BEGIN
        const double noneCurrent = current() == &main ? holdInterruptibly(-1) : -1;
        SIMULATION_ALLOW_DEPRECATED_END
        trace("main", "a hold of -1 leaves " + std::to_string(static_cast<int>(noneCurrent)));
    });
    EXPECT_EQ(trace.lines, (Lines{"5. A: left 7 then 0, interrupted no cause 0", "8. main: a hold of -1 leaves 0"}));
}

// getWaits() and putWaits() read the figures that getterWaits() and
// putterWaits() read: G waits 3 for an item, P 0 to put it.
TEST(DeprecatedNames, GetWaitsAndPutWaitsAreTheGetterAndPutterWaits)
{
    runSimulation([](Simulation& main) {
        Store<int> s;
        ScriptedProcess g([&](ScriptedProcess&) { s.get(); });
        g.activateAt(0);
        main.hold(3);
        s.put(1);
        const ContentStatistics& stats = s.statistics();
        SIMULATION_ALLOW_DEPRECATED_BEGIN
        EXPECT_EQ(stats.getWaits().count(), 1);
        EXPECT_DOUBLE_EQ(stats.getWaits().mean(), 3.0);
        EXPECT_EQ(stats.putWaits().count(), 1);
        EXPECT_DOUBLE_EQ(stats.putWaits().mean(), 0.0);
        SIMULATION_ALLOW_DEPRECATED_END
        EXPECT_DOUBLE_EQ(stats.getterWaits().mean(), 3.0);
    });
}

} // namespace
} // namespace sim
