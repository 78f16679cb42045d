// What the waiting objects record, on small scripted runs whose figures can
// be worked out by hand: requests served and given up, waits, the number of
// waiters and the contents over time, units in use and preemptions. Every
// run reads its figures at time 10.

#include <simulation/level.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/store.h>

#include <gtest/gtest.h>

#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

// The main block holds 1 unit from 0 to 4. A waits with a limit of 2 and
// gives up at 2; B waits from 0 and gets the unit at 4.
TEST(WaitingStatistics, AcquireWithALimitCountsTheWaitOrTheGivingUp)
{
    runSimulation([](Simulation& main) {
        Resource r(1);
        r.acquire(1);
        ScriptedProcess a([&](ScriptedProcess&) { r.acquire(1, 2); });
        ScriptedProcess b([&](ScriptedProcess&) { r.acquire(1, 10); });
        a.activateAt(0);
        b.activateAt(0);
        main.hold(4);
        r.release(1);
        main.hold(6);
        const ResourceStatistics& s = r.statistics();
        EXPECT_EQ(s.served(), 2);
        EXPECT_EQ(s.gaveUp(), 1);
        EXPECT_DOUBLE_EQ(s.waits().mean(), 2.0);     // 0 for main, 4 for B
        EXPECT_DOUBLE_EQ(s.meanQueueLength(), 0.6); // 2 waiting to 2, 1 to 4
        EXPECT_DOUBLE_EQ(s.utilisation(), 1.0);
    });
}

// A asks 4 with a limit of 3 and gives up at 3; B, behind it, asks 2 and is
// served at 5 by the main block's put of 5, which then takes 1 at once.
TEST(WaitingStatistics, LevelRecordsItsAmountWaitersAndWaits)
{
    runSimulation([](Simulation& main) {
        Level l({.capacity = 10});
        ScriptedProcess a([&](ScriptedProcess&) { l.get(4, 3); });
        ScriptedProcess b([&](ScriptedProcess&) { l.get(2); });
        a.activateAt(0);
        b.activateAt(0);
        main.hold(5);
        l.put(5);
        l.get(1);
        main.hold(5);
        const ContentStatistics& s = l.statistics();
        EXPECT_EQ(s.gaveUp(), 1);
        EXPECT_EQ(s.getterWaits().count(), 2);
        EXPECT_DOUBLE_EQ(s.getterWaits().mean(), 2.5); // 5 for B, 0 for main
        EXPECT_EQ(s.putterWaits().count(), 1);
        EXPECT_DOUBLE_EQ(s.getters().mean(), 0.8); // 2 waiting to 3, 1 to 5
        EXPECT_DOUBLE_EQ(s.putters().mean(), 0.0);
        EXPECT_DOUBLE_EQ(s.contents().mean(), 1.0); // 0 to 5, then 2
    });
}

// P waits to put into the full store from 0 and gets in at 2; G waits from 3
// for an item its filter accepts and gives up at 5.
TEST(WaitingStatistics, StoreRecordsItsItemsWaitersAndWaits)
{
    runSimulation([](Simulation& main) {
        Store<int> s(1);
        s.put(1);
        ScriptedProcess p([&](ScriptedProcess&) { s.put(2); });
        ScriptedProcess g([&](ScriptedProcess&) { s.get(2, [](const int& i) { return i > 5; }); });
        p.activateAt(0);
        g.activateAt(3);
        main.hold(2);
        s.get();
        main.hold(8);
        const ContentStatistics& stats = s.statistics();
        EXPECT_EQ(stats.putterWaits().count(), 2);
        EXPECT_DOUBLE_EQ(stats.putterWaits().mean(), 1.0); // 0 for main, 2 for P
        EXPECT_EQ(stats.getterWaits().count(), 1);
        EXPECT_EQ(stats.gaveUp(), 1);
        EXPECT_DOUBLE_EQ(stats.putters().mean(), 0.2);
        EXPECT_DOUBLE_EQ(stats.getters().mean(), 0.2);
        EXPECT_DOUBLE_EQ(stats.contents().mean(), 1.0);
    });
}

// Job holds the one unit from 0 and is preempted at 4 by Urgent, which holds
// it to 6; Job's later release gives back nothing, so nothing counts twice.
TEST(WaitingStatistics, PreemptionReleasesTheHoldersUnitsOnce)
{
    runSimulation([](Simulation& main) {
        PriorityResource r(1, true);
        ScriptedProcess job([&](ScriptedProcess& self) {
            r.acquire(1, Priority{0});
            self.holdInterruptibly(10);
            r.release(1);
        });
        ScriptedProcess urgent([&](ScriptedProcess& self) {
            r.acquire(1, Priority{9});
            self.hold(2);
            r.release(1);
        });
        job.activateAt(0);
        urgent.activateAt(4);
        main.hold(10);
        const ResourceStatistics& s = r.statistics();
        EXPECT_EQ(s.served(), 2);
        EXPECT_EQ(r.preemptions(), 1);
        EXPECT_DOUBLE_EQ(s.waits().mean(), 0.0);
        EXPECT_DOUBLE_EQ(s.utilisation(), 0.6);
        EXPECT_DOUBLE_EQ(s.unitsInUse().value(), 0.0);
    });
}

} // namespace
} // namespace sim
