// A run driven an event at a time by the thread that made it: the events a
// step runs, the next event's time, runs up to a time and to the end, the
// same model driven in every way giving the same trace, and every edge (a
// run that is over, calls from a body or from another thread, an exception
// out of a body, a stall, nothing scheduled).

#include <simulation/main_block.h>
#include <simulation/stepped_run.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>
#include <simulation/trace.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "fatal_case.h"
#include "kernel_fixtures.h"
#include "scenario_trace.h"
#include "special_values.h"

namespace sim {
namespace {

using testing::Cast;
using testing::Lines;
using testing::ScriptedProcess;

using testing::infinity;

// A at 0 holds 2 twice, B comes at 1 and ends, the main program holds 3 and
// returns: eight events.
void smallModel(Simulation& main, Lines& log, Cast& cast)
{
    auto say = [&log](const std::string& what) { log.push_back(timeText(time()) + " " + what); };
    cast.make("A", [say](ScriptedProcess& self) {
        say("A begins");
        self.hold(2);
        say("A again");
        self.hold(2);
        say("A ends");
    }).activateNow();
    cast.make("B", [say](ScriptedProcess&) { say("B runs"); }).activateAt(1);
    say("main holds");
    main.hold(3);
    say("main returns");
}

TEST(SteppedRun, EachStepRunsOneEvent)
{
    Lines log;
    SteppedRun run([&](Simulation& main) {
        Cast cast;
        smallModel(main, log, cast);
    });
    EXPECT_EQ(run.peek(), 0.0);
    EXPECT_EQ(run.state(), SteppedRun::State::running);
    std::vector<double> next;
    while (run.step()) {
        log.push_back("-- next " + timeText(run.peek()));
        next.push_back(run.peek());
    }
    EXPECT_EQ(log, (Lines{
                       // The main program until the activation that makes A current.
                       "-- next 0.",
                       "0. A begins",
                       "-- next 0.",
                       "0. main holds",
                       "-- next 1.",
                       "1. B runs",
                       "-- next 2.",
                       "2. A again",
                       "-- next 3.",
                       "3. main returns",
                       "-- next " + timeText(infinity),
                   }));
    EXPECT_EQ(run.events(), 6u);
    EXPECT_EQ(run.state(), SteppedRun::State::returned);
    EXPECT_TRUE(run.over());
    EXPECT_EQ(run.peek(), infinity);
    EXPECT_FALSE(run.step());
    EXPECT_EQ(run.runUntil(100), 0u);
    EXPECT_EQ(run.events(), 6u);
}

// A process alone that holds gives up the processor at each hold: each step
// ends there, and peek answers where it will go on.
TEST(SteppedRun, AHoldOfTheOnlyProcessEndsAStep)
{
    SteppedRun run([](Simulation& main) {
        for (int i = 0; i < 4; ++i)
            main.hold(1.5);
    });
    std::vector<double> next;
    while (run.step())
        next.push_back(run.peek());
    EXPECT_EQ(next, (std::vector<double>{1.5, 3, 4.5, 6, infinity}));
}

// The trace of a model driven in each way; the same model, the same trace.
struct Driver {
    const char* name;
    std::function<void(SteppedRun&)> drive;
};

const Driver drivers[] = {
    {"Steps", [](SteppedRun& run) { while (run.step()) {} }},
    {"RunUntilInHalves", [](SteppedRun& run) {
         for (double t = 0; !run.over(); t += 0.5)
             run.runUntil(t);
     }},
    {"RunUntilPastTheEnd", [](SteppedRun& run) { EXPECT_EQ(run.runUntil(1000), 6u); }},
    {"StepsThenTheRest", [](SteppedRun& run) {
         run.step();
         run.step();
         run.runToEnd();
     }},
    {"RunToEnd", [](SteppedRun& run) { run.runToEnd(); }},
};

struct Recorder final : TraceSink {
    void record(const TraceRecord& r) override
    {
        lines.push_back(timeText(r.time) + " " + (r.process != nullptr ? r.process->getName() : "-") + " " +
                        traceOperationName(r.operation) + " " + r.target->getName());
    }
    Lines lines;
};

Lines undrivenTrace()
{
    Recorder recorder;
    Lines log;
    runSimulation([&](Simulation& main) {
        setTrace(main, &recorder);
        Cast cast;
        smallModel(main, log, cast);
    });
    return recorder.lines;
}

class DrivenRun : public ::testing::TestWithParam<Driver> {};

TEST_P(DrivenRun, GivesTheTraceOfARunThatIsNotDriven)
{
    Recorder recorder;
    Lines log;
    {
        SteppedRun run([&](Simulation& main) {
            Cast cast;
            smallModel(main, log, cast);
        });
        ASSERT_TRUE(setTrace(run.simulation(), &recorder));
        GetParam().drive(run);
        EXPECT_EQ(run.state(), SteppedRun::State::returned);
    }
    const Lines expected = undrivenTrace();
    EXPECT_EQ(expected.size(), 7u);
    EXPECT_EQ(recorder.lines, expected);
}

INSTANTIATE_TEST_SUITE_P(SteppedRun, DrivenRun, ::testing::ValuesIn(drivers), testing::CaseName{});

TEST(SteppedRun, RunUntilRunsEveryEventDueByThen)
{
    Lines log;
    SteppedRun run([&](Simulation& main) {
        Cast cast;
        smallModel(main, log, cast);
    });
    EXPECT_EQ(run.runUntil(std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ(run.runUntil(-1), 0u);
    EXPECT_TRUE(log.empty());
    // Up to and including 1: the main program, A twice, B.
    EXPECT_EQ(run.runUntil(1), 4u);
    EXPECT_EQ(log, (Lines{"0. A begins", "0. main holds", "1. B runs"}));
    EXPECT_EQ(run.peek(), 2.0);
    EXPECT_EQ(time(), 2.0);
    EXPECT_EQ(run.runUntil(1.5), 0u);
    EXPECT_EQ(run.runUntil(2), 1u);
    EXPECT_EQ(run.events(), 5u);
}

// Between events the thread that made the run holds the processor: it may
// schedule processes of its own into the run. Simulated time is then the
// next event's, as always (the first notice's), and schedules count from it.
TEST(SteppedRun, TheDriverMayScheduleBetweenEvents)
{
    Lines log;
    SteppedRun run([](Simulation& main) {
        main.hold(10);
        main.hold(10);
    });
    ASSERT_TRUE(run.step());
    EXPECT_EQ(time(), 10.0);
    ScriptedProcess visitor([&](ScriptedProcess& self) {
        log.push_back(timeText(time()) + " visitor");
        self.hold(1);
        log.push_back(timeText(time()) + " visitor leaves");
    });
    visitor.activateAfterDelay(2);
    EXPECT_EQ(run.peek(), 10.0);
    EXPECT_EQ(visitor.evtime(), 12.0);
    run.runToEnd();
    EXPECT_EQ(log, (Lines{"12. visitor", "13. visitor leaves"}));
    EXPECT_EQ(run.state(), SteppedRun::State::returned);
}

// Driving calls from the run's own bodies, or from a thread of no run,
// change nothing; peek answers not a number there.
TEST(SteppedRun, OnlyTheThreadThatMadeItDrivesIt)
{
    SteppedRun* self = nullptr;
    bool stepped = true;
    std::uint64_t ranUntil = 1;
    double peeked = 0;
    SteppedRun run([&](Simulation& main) {
        stepped = self->step();
        ranUntil = self->runUntil(100);
        self->runToEnd();
        peeked = self->peek();
        main.hold(1);
    });
    self = &run;
    ASSERT_TRUE(run.step());
    EXPECT_FALSE(stepped);
    EXPECT_EQ(ranUntil, 0u);
    EXPECT_TRUE(std::isnan(peeked));
    EXPECT_EQ(run.peek(), 1.0);

    std::thread outside([&] {
        stepped = run.step();
        ranUntil = run.runUntil(100);
        run.runToEnd();
        peeked = run.peek();
    });
    outside.join();
    EXPECT_FALSE(stepped);
    EXPECT_EQ(ranUntil, 0u);
    EXPECT_TRUE(std::isnan(peeked));
    EXPECT_EQ(run.state(), SteppedRun::State::running);
    EXPECT_EQ(run.peek(), 1.0);
    EXPECT_TRUE(run.step());
    EXPECT_EQ(run.state(), SteppedRun::State::returned);
}

// An exception out of a body ends the run; the step that ran it rethrows
// it, once.
TEST(SteppedRun, AnExceptionOutOfABodyIsRethrownByItsStep)
{
    SteppedRun run([](Simulation& main) {
        Cast cast;
        cast.make("Failing", [](ScriptedProcess& self) {
            self.hold(1);
            throw std::runtime_error("the body failed");
        }).activateNow();
        main.hold(5);
    });
    EXPECT_TRUE(run.step());
    EXPECT_TRUE(run.step());
    EXPECT_TRUE(run.step());
    EXPECT_EQ(run.peek(), 1.0);
    EXPECT_THROW(run.step(), std::runtime_error);
    EXPECT_EQ(run.state(), SteppedRun::State::failed);
    EXPECT_FALSE(run.step());
    EXPECT_NO_THROW(run.runToEnd());
    EXPECT_EQ(run.peek(), infinity);
}

TEST(SteppedRun, AnExceptionDuringRunUntilIsRethrownThere)
{
    SteppedRun run([](Simulation& main) {
        main.hold(2);
        throw std::logic_error("the main program failed");
    });
    EXPECT_THROW(run.runUntil(10), std::logic_error);
    EXPECT_EQ(run.state(), SteppedRun::State::failed);
    EXPECT_EQ(run.runUntil(10), 0u);
}

// A stall is the run's end: the report says why, and nothing more runs.
TEST(SteppedRun, AStallEndsTheRunWithItsReport)
{
    auto* worker = new ScriptedProcess([](ScriptedProcess& self) { self.hold(1); });
    SteppedRun run([&](Simulation& main) {
        worker->activateNow();
        main.passivate();
    });
    while (run.step()) {
    }
    EXPECT_EQ(run.state(), SteppedRun::State::stalled);
    EXPECT_NE(run.stallReport().find("ended its body at time 1."), std::string::npos) << run.stallReport();
    EXPECT_NE(run.stallReport().find("Simulation is passive"), std::string::npos) << run.stallReport();
    EXPECT_EQ(run.peek(), infinity);
    delete worker;
}

TEST(SteppedRun, AStopEndsTheRun)
{
    SteppedRun run([](Simulation& main) {
        main.hold(1);
        main.stop();
    });
    EXPECT_EQ(run.runUntil(5), 2u);
    EXPECT_EQ(run.state(), SteppedRun::State::stopped);
    EXPECT_TRUE(run.stallReport().empty());
}

// With nothing scheduled (the driver took the main block's notice away)
// nothing can run: step answers false and the run is not over.
TEST(SteppedRun, NothingScheduledRunsNothing)
{
    SteppedRun run([](Simulation&) { ADD_FAILURE() << "the main program must not run"; });
    run.simulation().cancel(&run.simulation());
    EXPECT_EQ(current(), nullptr);
    EXPECT_FALSE(run.step());
    EXPECT_EQ(run.runUntil(1), 0u);
    EXPECT_EQ(run.peek(), infinity);
    EXPECT_EQ(run.state(), SteppedRun::State::running);
}

// A run destroyed before its end unwinds its main program, whose locals
// destroy the processes they made.
TEST(SteppedRun, DestroyedInTheMiddleUnwindsTheMainProgram)
{
    bool unwound = false;
    {
        SteppedRun run([&](Simulation& main) {
            Cast cast;
            cast.make("Sleeper", [](ScriptedProcess& self) { self.hold(100); }).activateNow();
            struct Flag {
                bool& set;
                ~Flag() { set = true; }
            } flag{unwound};
            main.hold(50);
        });
        EXPECT_EQ(run.runUntil(10), 3u);
        EXPECT_FALSE(unwound);
    }
    EXPECT_TRUE(unwound);
    EXPECT_EQ(SQS.get(), nullptr);
}

class RunCannotGoOn : public testing::FatalRun {};

TEST_P(RunCannotGoOn, EndsWithAMessage)
{
    expectFatal(GetParam());
}

const testing::FatalCase runsThatCannotGoOn[] = {
    {"StallDuringRunToEnd",
     [] {
         SteppedRun run([](Simulation& main) {
             auto* worker = new ScriptedProcess([](ScriptedProcess& self) { self.hold(1); });
             worker->activateNow();
             main.passivate();
         });
         run.runToEnd();
     },
     "the run cannot go on: Process .* ended its body at time 1\\. and no process is scheduled"},
    {"NothingScheduledForRunToEnd",
     [] {
         SteppedRun run([](Simulation&) {});
         run.simulation().cancel(&run.simulation());
         run.runToEnd();
     },
     "the run cannot go on: nothing is scheduled, but the main program has not returned"},
    {"DestroyedByAnotherThread",
     [] {
         auto run = std::make_unique<SteppedRun>([](Simulation& main) { main.hold(1); });
         run->step();
         std::thread other([&] { run.reset(); });
         other.join();
     },
     "a SteppedRun was destroyed by a thread other than the one that made it"},
    {"DestroyedByItsOwnBody",
     [] {
         SteppedRun* self = nullptr;
         auto run = std::make_unique<SteppedRun>([&](Simulation&) { delete self; });
         self = run.release();
         self->step();
     },
     "a SteppedRun was destroyed by a thread other than the one that made it, or during one of its events"},
    {"RunMadeInABody",
     [] {
         runSimulation([](Simulation&) { SteppedRun inner([](Simulation&) {}); });
     },
     "a main block was created on a thread that already belongs to a simulation"},
};

INSTANTIATE_TEST_SUITE_P(SteppedRun, RunCannotGoOn, ::testing::ValuesIn(runsThatCannotGoOn), testing::CaseName{});

} // namespace
} // namespace sim
