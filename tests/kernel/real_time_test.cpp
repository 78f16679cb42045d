// Pacing a run by the wall clock, against a clock of the test's own: the
// moments waited for, events that come late, strict pacing, options that do
// not hold, and one short run on the system's clock whose checks are only
// logical.

#include <simulation/main_block.h>
#include <simulation/real_time.h>
#include <simulation/sequencing_set.h>
#include <simulation/stepped_run.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "case_name.h"
#include "fatal_case.h"
#include "kernel_fixtures.h"
#include "special_values.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

using testing::infinity;
using testing::notANumber;

// A wall clock that moves only when slept on, or when a test moves it (a
// body that takes long).
struct TestClock final : RealTimeClock {
    double wall = 0;
    std::vector<double> sleeps;
    double now() override { return wall; }
    void sleepUntil(double until) override
    {
        sleeps.push_back(until);
        if (until > wall)
            wall = until;
    }
};

RealTimeOptions halfSecondUnits(TestClock& clock)
{
    return {.secondsPerUnit = 0.5, .clock = &clock};
}

// Events at 1, 3 (two of them) and 4: each move of time is waited for once,
// at its moment on the wall clock; the one at the same time is not.
TEST(RealTime, WaitsForEachMoveOfSimulatedTime)
{
    TestClock clock;
    clock.wall = 10;
    RealTimeReport report;
    runSimulation([&](Simulation& main) {
        ASSERT_TRUE(startRealTime(main, halfSecondUnits(clock)));
        ScriptedProcess other([](ScriptedProcess&) {});
        other.activateAt(3);
        main.hold(1);
        main.hold(2);
        main.hold(1);
        report = realTimeReport(main);
    });
    EXPECT_EQ(clock.sleeps, (std::vector<double>{10.5, 11.5, 12}));
    EXPECT_EQ(report.paced, 3u);
    EXPECT_EQ(report.late, 0u);
    EXPECT_EQ(report.largestLag, 0.0);
}

// A body that takes a second of wall time makes the next event a second
// late less its own share; the report keeps the count and the largest lag.
TEST(RealTime, ReportsEventsThatComeLate)
{
    TestClock clock;
    RealTimeReport report;
    runSimulation([&](Simulation& main) {
        startRealTime(main, halfSecondUnits(clock));
        main.hold(1);    // due at 0.5 on the wall
        clock.wall += 2; // the body takes 2 s: 2.5
        main.hold(2);    // due at 1.5: 1 s late
        clock.wall += 0.25;
        main.hold(1); // due at 2: 0.75 s late
        main.hold(4); // due at 4: waited for
        report = realTimeReport(main);
    });
    EXPECT_EQ(clock.sleeps, (std::vector<double>{0.5, 4}));
    EXPECT_EQ(report.paced, 4u);
    EXPECT_EQ(report.late, 2u);
    EXPECT_EQ(report.largestLag, 1.0);
}

// Started while the run goes on, the pacing counts from that moment of both
// clocks; started again it begins anew; stopped, nothing is waited for.
TEST(RealTime, StartsFromTheMomentOfTheCallAndStops)
{
    TestClock clock;
    clock.wall = 50;
    runSimulation([&](Simulation& main) {
        main.hold(100);
        ASSERT_TRUE(startRealTime(main, halfSecondUnits(clock)));
        main.hold(2); // 51 on the wall
        clock.wall += 5;
        main.hold(2); // due at 52: late
        EXPECT_EQ(realTimeReport(main).late, 1u);
        ASSERT_TRUE(startRealTime(main, {.secondsPerUnit = 1, .clock = &clock}));
        EXPECT_EQ(realTimeReport(main).paced, 0u);
        main.hold(3); // from 56 on the wall: 59
        ASSERT_TRUE(stopRealTime(main));
        main.hold(1000);
        EXPECT_EQ(realTimeReport(main).paced, 1u);
        EXPECT_EQ(realTimeReport(main).late, 0u);
    });
    EXPECT_EQ(clock.sleeps, (std::vector<double>{51, 59}));
}

// Under strict pacing a lag up to the tolerance is allowed, and counted.
TEST(RealTime, StrictPacingAllowsTheTolerance)
{
    TestClock clock;
    runSimulation([&](Simulation& main) {
        RealTimeOptions options = halfSecondUnits(clock);
        options.strict = true;
        options.tolerance = 1.0;
        startRealTime(main, options);
        main.hold(1);
        clock.wall += 2;
        main.hold(2); // exactly 1 s late
        // The default tolerance is one unit: 0.5 s. From 2.5 on the wall:
        startRealTime(main, {.secondsPerUnit = 0.5, .strict = true, .clock = &clock});
        clock.wall += 1;
        main.hold(1); // due at 3: exactly 0.5 s late
        EXPECT_EQ(realTimeReport(main).late, 1u);
        EXPECT_EQ(realTimeReport(main).largestLag, 0.5);
    });
}

// An event at an infinite time is not waited for: nothing could reach it.
TEST(RealTime, AnInfiniteTimeIsNotWaitedFor)
{
    TestClock clock;
    RealTimeReport report;
    runSimulation([&](Simulation& main) {
        startRealTime(main, halfSecondUnits(clock));
        main.hold(infinity);
        report = realTimeReport(main);
    });
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(report.paced, 0u);
}

struct BadOptions {
    const char* name;
    RealTimeOptions options;
};

class RealTimeRefused : public ::testing::TestWithParam<BadOptions> {};

TEST_P(RealTimeRefused, ChangesNothing)
{
    TestClock clock;
    RealTimeOptions options = GetParam().options;
    options.clock = &clock;
    runSimulation([&](Simulation& main) {
        EXPECT_FALSE(startRealTime(main, options));
        main.hold(1);
        EXPECT_EQ(realTimeReport(main).paced, 0u);
    });
    EXPECT_TRUE(clock.sleeps.empty());
}

const BadOptions badOptions[] = {
    {"ZeroFactor", {.secondsPerUnit = 0}},
    {"NegativeFactor", {.secondsPerUnit = -0.1}},
    {"FactorNotANumber", {.secondsPerUnit = notANumber}},
    {"InfiniteFactor", {.secondsPerUnit = infinity}},
    {"NegativeTolerance", {.secondsPerUnit = 1, .strict = true, .tolerance = -1.0}},
    {"ToleranceNotANumber", {.secondsPerUnit = 1, .strict = true, .tolerance = notANumber}},
};

INSTANTIATE_TEST_SUITE_P(RealTime, RealTimeRefused, ::testing::ValuesIn(badOptions), testing::CaseName{});

TEST(RealTime, AThreadOutsideTheRunChangesNothing)
{
    TestClock clock;
    runSimulation([&](Simulation& main) {
        bool started = true;
        bool stopped = true;
        std::thread outside([&] {
            started = startRealTime(main, halfSecondUnits(clock));
            stopped = stopRealTime(main);
        });
        outside.join();
        EXPECT_FALSE(started);
        EXPECT_FALSE(stopped);
        main.hold(1);
    });
    EXPECT_TRUE(clock.sleeps.empty());
}

// A driven run is paced as it goes: the driver waits before it lets the
// next event run, so the time it spends between steps counts.
TEST(RealTime, ADrivenRunIsPacedBeforeEachStep)
{
    TestClock clock;
    SteppedRun run([](Simulation& main) {
        main.hold(1);
        main.hold(1);
        main.hold(1);
    });
    ASSERT_TRUE(startRealTime(run.simulation(), halfSecondUnits(clock)));
    EXPECT_TRUE(run.step());         // time 0: nothing to wait for
    EXPECT_TRUE(run.step());         // time 1: waits until 0.5
    clock.wall += 3;                 // the driver dawdles until 3.5
    EXPECT_TRUE(run.step());         // time 2, due at 1: 2.5 s late
    EXPECT_EQ(run.runUntil(10), 1u); // time 3, due at 1.5: 2 s late
    EXPECT_EQ(clock.sleeps, (std::vector<double>{0.5}));
    const RealTimeReport report = realTimeReport(run.simulation());
    EXPECT_EQ(report.paced, 3u);
    EXPECT_EQ(report.late, 2u);
    EXPECT_EQ(report.largestLag, 2.5);
}

class RealTimeTooSlow : public testing::FatalRun {};

TEST_P(RealTimeTooSlow, EndsWithAMessage)
{
    expectFatal(GetParam());
}

void lateByOneSecond(std::optional<double> tolerance)
{
    TestClock clock;
    runSimulation([&](Simulation& main) {
        startRealTime(main, {.secondsPerUnit = 0.5, .strict = true, .tolerance = tolerance, .clock = &clock});
        main.hold(1);
        clock.wall += 2;
        main.hold(2);
    });
}

const testing::FatalCase tooSlow[] = {
    {"BeyondTheTolerance", [] { lateByOneSecond(0.75); },
     "the run fell behind real time: the event at time 3\\. came 1\\.000000 s late, more than the tolerance of "
     "0\\.750000 s"},
    {"BeyondOneUnit", [] { lateByOneSecond(std::nullopt); },
     "the event at time 3\\. came 1\\.000000 s late, more than the tolerance of 0\\.500000 s"},
};

INSTANTIATE_TEST_SUITE_P(RealTime, RealTimeTooSlow, ::testing::ValuesIn(tooSlow), testing::CaseName{});

// On the system's clock, a few milliseconds of paced run: only what does not
// depend on the machine's speed is checked.
TEST(RealTime, ARunOnTheSystemsClock)
{
    RealTimeReport report;
    int holds = 0;
    runSimulation([&](Simulation& main) {
        ASSERT_TRUE(startRealTime(main, {.secondsPerUnit = 0.001}));
        for (; holds < 5; ++holds)
            main.hold(1);
        report = realTimeReport(main);
        EXPECT_EQ(time(), 5.0);
    });
    EXPECT_EQ(holds, 5);
    EXPECT_EQ(report.paced, 5u);
    EXPECT_LE(report.late, report.paced);
    EXPECT_GE(report.largestLag, 0.0);
}

} // namespace
} // namespace sim
