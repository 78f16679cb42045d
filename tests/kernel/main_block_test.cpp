// The main block, the program entry and the end of a process's body.

#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

TEST(MainBlock, ConstructionSchedulesTheBlockAtTimeZero)
{
    {
        Simulation block(0);
        ASSERT_NE(SQS, nullptr);
        EXPECT_EQ(current(), &block);
        EXPECT_EQ(time(), 0.0);
        EXPECT_EQ(block.getName(), "Simulation");
        EXPECT_EQ(SQS->getName(), "SQS");
        EXPECT_EQ(SQS->cardinal(), 1);
        EXPECT_EQ(firstNotice()->getName(), "Event at 0. on Simulation");
        EXPECT_EQ(SQS->content(), "Event at 0. on Simulation");
        EXPECT_EQ(block.notice(), firstNotice());
    }
    // Destroying the block, never started, removes the set again.
    EXPECT_EQ(SQS, nullptr);
    EXPECT_EQ(current(), nullptr);
}

TEST(MainBlock, TheEntryRunsTheMainProgramAndAnswersZero)
{
    std::vector<std::string> seen;
    int status = runSimulation([&](Simulation& block) {
        seen.push_back(block.getName() + " at " + std::to_string(time()));
        EXPECT_EQ(current(), &block);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"Simulation at 0.000000"}));
    EXPECT_EQ(SQS, nullptr);
}

TEST(EndOfBody, TheNextProcessRunsAndTheEndedOneIsTerminated)
{
    std::vector<std::string> log;
    ScriptedProcess* ended = nullptr;
    runSimulation([&](Simulation& block) {
        ScriptedProcess worker([&](ScriptedProcess&) { log.push_back("worker body"); });
        ended = &worker;
        worker.activateNow(); // runs at once, ahead of the block
        log.push_back("block again");
        EXPECT_TRUE(worker.isTerminated());
        EXPECT_TRUE(worker.idle());
        EXPECT_EQ(current(), &block);
        EXPECT_EQ(SQS->cardinal(), 1);
        // A terminated process is never scheduled again.
        worker.activateNow();
        EXPECT_TRUE(worker.idle());
    });
    EXPECT_EQ(log, (std::vector<std::string>{"worker body", "block again"}));
}

TEST(EndOfBody, TheLastScheduledProcessEndingLeavesTheSetEmpty)
{
    // The block passivates, so the worker is the only scheduled process when
    // its body returns: nobody is resumed afterwards.
    std::atomic<bool> checked{false};
    auto* worker = new ScriptedProcess([&](ScriptedProcess&) {
        EXPECT_EQ(SQS->cardinal(), 1);
        checked = true;
    });
    auto* block = new Simulation(1, [&](Simulation& self) {
        worker->activateAt(1);
        self.passivate();
        ADD_FAILURE() << "the block must never run again";
    });
    block->waitForRunEnd(); // the run stalls once the worker has ended
    EXPECT_TRUE(checked);
    EXPECT_TRUE(worker->isTerminated());
    EXPECT_TRUE(empty(SQS));
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(time(), 0.0);
    delete worker;
    delete block; // stops the block's thread inside passivate
}

TEST(EndOfMainProgram, EndsTheRunWhileOthersAreStillScheduled)
{
    std::vector<std::string> log;
    ScriptedProcess* late = nullptr;
    int status = runSimulation([&](Simulation&) {
        late = new ScriptedProcess([&](ScriptedProcess&) { log.push_back("late ran"); });
        late->activateAt(5);
        log.push_back("main program ends");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"main program ends"}));
    // The late process was never resumed; it is still suspended and can be
    // destroyed from here, its notice no longer in any set.
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(late->isTerminated());
    EXPECT_EQ(late->notice()->owner(), nullptr);
    delete late;
}

TEST(ProcessDestruction, DestroyingASuspendedProcessTakesItsNoticeOut)
{
    runSimulation([&](Simulation& block) {
        auto* sleeper = new ScriptedProcess([](ScriptedProcess& self) { self.hold(100); });
        sleeper->activateNow(); // runs until its hold, then the block goes on
        EXPECT_EQ(SQS->cardinal(), 2);
        EXPECT_EQ(sleeper->evtime(), 100.0);
        EXPECT_EQ(block.nextEv(), sleeper);
        delete sleeper;
        EXPECT_EQ(SQS->cardinal(), 1);
        EXPECT_EQ(block.nextEv(), nullptr);
    });
}

} // namespace
} // namespace sim
