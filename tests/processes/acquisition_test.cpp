// Units that must come back: a scoped acquisition gives its units back
// however its scope is left, also when its process is destroyed in the
// middle of its service; plain acquire keeps the rule that the units are
// the taker's to give back.

#include <simulation/acquisition.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

// Ten customers share one clerk; the first is destroyed at time 1, in the
// middle of its service. Answers how many of the other nine were served
// and the clerk's free units at the end.
struct Office {
    int served = 0;
    int freeAtEnd = -1;
};

template <typename Serve> Office tenCustomersOneDestroyed(Serve serve)
{
    Office office;
    runSimulation([&](Simulation& main) {
        Resource clerk(1);
        std::vector<std::unique_ptr<ScriptedProcess>> customers;
        for (int i = 0; i < 10; ++i) {
            customers.push_back(std::make_unique<ScriptedProcess>([&](ScriptedProcess& self) {
                serve(clerk, self);
                ++office.served;
            }));
            customers.back()->activateNow();
        }
        main.hold(1);
        customers.front().reset();
        main.hold(100);
        office.freeAtEnd = clerk.available();
    });
    return office;
}

TEST(Acquisition, GivesTheUnitBackWhenItsProcessIsDestroyedInService)
{
    Office office = tenCustomersOneDestroyed([](Resource& clerk, Process& self) {
        Acquisition unit(clerk, 1);
        self.hold(2);
    });
    EXPECT_EQ(office.served, 9);
    EXPECT_EQ(office.freeAtEnd, 1);
}

// The rule for plain acquire: a Resource does not know who holds its
// units, so the destroyed customer's unit stays taken and nobody after it
// is served.
TEST(Acquisition, PlainAcquireOfADestroyedProcessStaysTaken)
{
    Office office = tenCustomersOneDestroyed([](Resource& clerk, Process& self) {
        clerk.acquire(1);
        self.hold(2);
        clerk.release(1);
    });
    EXPECT_EQ(office.served, 0);
    EXPECT_EQ(office.freeAtEnd, 0);
}

TEST(Acquisition, GivesBackOnceAtTheEndOfItsScopeOrWhenReleasedOrMoved)
{
    runSimulation([](Simulation& main) {
        Resource r(3);
        {
            Acquisition a(r, 2);
            EXPECT_TRUE(a.held());
            EXPECT_EQ(r.available(), 1);
            Acquisition moved(std::move(a));
            EXPECT_FALSE(a.held());
            EXPECT_EQ(moved.units(), 2);
            moved.release();
            moved.release();
            EXPECT_EQ(r.available(), 3);
            Acquisition b(r, 1);
            b = Acquisition(r, 2);
            // The one b held went back when b took the other's units.
            EXPECT_EQ(r.available(), 1);
        }
        EXPECT_EQ(r.available(), 3);
        // One that gave up holds nothing and gives nothing back.
        Acquisition taken(r, 3);
        {
            Acquisition refused(r, 1, 2.0);
            EXPECT_FALSE(refused);
            EXPECT_EQ(time(), 2);
        }
        EXPECT_EQ(r.available(), 0);
        main.hold(1);
    });
}

TEST(Acquisition, OnAPriorityResourceReleasesWhatIsLeftAfterAPreemption)
{
    std::vector<std::string> log;
    runSimulation([&](Simulation& main) {
        PriorityResource machine(1, true);
        ScriptedProcess low([&](ScriptedProcess& self) {
            Acquisition unit(machine, 1, Priority{0});
            log.push_back("low holds " + std::to_string(machine.held(self)));
            self.hold(10);
            log.push_back("low interrupted " + std::to_string(self.interruptCause()) + ", holds " +
                std::to_string(machine.held(self)));
        });
        ScriptedProcess high([&](ScriptedProcess& self) {
            Acquisition unit(machine, 1, Priority{5}, forever);
            log.push_back("high holds " + std::to_string(machine.held(self)));
            self.hold(1);
        });
        low.activateNow();
        main.hold(1);
        high.activateNow();
        main.hold(5);
        log.push_back("free " + std::to_string(machine.available()));
    });
    EXPECT_EQ(log, (std::vector<std::string>{"low holds 1", "high holds 1", "low interrupted -1, holds 0", "free 1"}));
}

} // namespace
} // namespace sim
