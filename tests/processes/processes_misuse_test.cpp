// Hostile uses of owned processes and their handles: each has a defined
// outcome, and none crashes, hangs or leaves a process behind.

#include <simulation/condition.h>
#include <simulation/event.h>
#include <simulation/function_process.h>
#include <simulation/main_block.h>
#include <simulation/process_handle.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend_skip.h"
#include "kernel_fixtures.h"

namespace sim {
namespace {

// Uses owned processes and their handles at the edges of what is allowed: after the run, from
// other threads, with throwing bodies or constructors, in deep and long series of starts, and with
// times that are not numbers. Handles needed afterwards are declared outside runSimulation, so
// they outlive the main block. Inside a run, ownedProcesses() shows whether refused, ended or
// deleted processes have left the block's care.
TEST(OwnedProcessMisuse, HandlesOutliveTheRunAndKeepTheResult)
{
    ProcessHandle unfinished;
    // A unique_ptr can only be moved, so this also covers results that cannot be copied. result()
    // points to the stored unique_ptr, hence the double dereference below.
    Task<std::unique_ptr<int>> finished;
    runSimulation([&](Simulation& main) {
        finished = main.start([](Process& self) {
            self.hold(1);
            return std::make_unique<int>(5);
        });
        unfinished = main.start([](Process& self) { self.passivate(); });
        main.hold(2);
    });
    EXPECT_EQ(unfinished.get(), nullptr);
    EXPECT_TRUE(unfinished.done());
    EXPECT_FALSE(unfinished.ended());
    // No simulation is running here, so there is nothing to wait in; the join has to answer from
    // what the handle remembers.
    EXPECT_FALSE(unfinished.join());
    EXPECT_FALSE(unfinished.interrupt());
    EXPECT_EQ(finished.get(), nullptr);
    EXPECT_TRUE(finished.join());
    ASSERT_NE(finished.result(), nullptr);
    EXPECT_EQ(**finished.result(), 5);
}

TEST(OwnedProcessMisuse, ABodyThatThrowsLeavesNoResultAndTheRunRethrows)
{
    Task<int> task;
    EXPECT_THROW(runSimulation([&](Simulation& main) {
        // The return type is spelled out because a body that only throws would be deduced as void
        // and would not yield a Task<int>.
        task = main.start([](Process& self) -> int {
            self.hold(1);
            throw std::runtime_error("no value");
        });
        main.hold(5);
    }),
        std::runtime_error);
    // A body left by an exception counts as failed, not as ended, so the join answers no as well.
    EXPECT_TRUE(task.failed());
    EXPECT_FALSE(task.ended());
    EXPECT_EQ(task.result(), nullptr);
    EXPECT_FALSE(task.join());
}

TEST(OwnedProcessMisuse, StartIsRefusedFromAPlainThreadAnotherRunAndAfterTheRun)
{
    Simulation* block = nullptr;
    runSimulation([&](Simulation& main) {
        block = &main;
        ProcessHandle fromThread;
        // Joining the thread at once keeps main the current process meanwhile and makes fromThread
        // ready to read.
        std::thread([&] { fromThread = main.start([](Process&) {}); }).join();
        EXPECT_FALSE(fromThread);
        EXPECT_TRUE(fromThread.done());
        // A process of another run going on at the same time.
        ProcessHandle fromOtherRun;
        std::thread([&] {
            // The inner run has its own main block on its own thread, but the call goes to the
            // outer block, which refuses it.
            runSimulation([&](Simulation&) { fromOtherRun = main.startAt(1, [](Process&) {}); });
        }).join();
        EXPECT_FALSE(fromOtherRun);
        EXPECT_EQ(main.ownedProcesses(), 0U);
        // One whose destructor starts another as the block destroys it.
        main.start([&main](Process& self) {
            struct StartsAtDestruction {
                Simulation& main;
                // Runs as the block destroys the passive process at the end of the run; a start at
                // that point must give an empty handle.
                ~StartsAtDestruction() { EXPECT_FALSE(main.start([](Process&) {})); }
            } late{main};
            self.passivate();
        });
        main.hold(1);
    });
    EXPECT_NE(block, nullptr);
}

TEST(OwnedProcessMisuse, ARefusedOrFailedConstructionOwnsNothing)
{
    struct Throws : Process {
        // Process is already constructed when this throws, so only the base destructor runs;
        // ~Throws does not, as the object was never complete.
        explicit Throws(int) { throw std::invalid_argument("bad customer"); }
        ~Throws() override { endThread(); }
        void actions() override {}
    };
    runSimulation([](Simulation& main) {
        EXPECT_THROW(main.start<Throws>(1), std::invalid_argument);
        EXPECT_EQ(main.ownedProcesses(), 0U);
    });
}

TEST(OwnedProcessMisuse, NestedStartsAreOwnedAndReapedAsTheyEnd)
{
    int leaves = 0;
    std::size_t mostOwned = 0;
    runSimulation([&](Simulation& main) {
        // A tree of depth 6: each process starts two children and joins them.
        std::function<void(Process&, int)> grow = [&](Process& self, int depth) {
            // Leaves hold until time 1 and parents wait for them, so the whole tree is alive when
            // the last leaf samples this: 1 + 2 + 4 + ... + 64 = 127.
            mostOwned = std::max(mostOwned, main.ownedProcesses());
            if (depth == 0) {
                ++leaves;
                self.hold(1);
                return;
            }
            ProcessHandle left = main.start(grow, depth - 1);
            ProcessHandle right = main.start(grow, depth - 1);
            EXPECT_TRUE(waitAll({left, right}));
        };
        ProcessHandle root = main.start(grow, 6);
        EXPECT_TRUE(root.join());
        // Main is the next to take the processor after the root ends, so the root too has been
        // destroyed by now.
        EXPECT_EQ(main.ownedProcesses(), 0U);
    });
    EXPECT_EQ(leaves, 64);
    EXPECT_EQ(mostOwned, 127U);
}

// Many short customers: the live ones stay few, since each is destroyed
// right after its body ends.
TEST(OwnedProcessMisuse, ManyShortProcessesLeaveFewAlive)
{
    SIMULATION_SKIP_THREADS_UNDER_EMULATOR("a thread per customer");
    // A thread each costs far more than a fiber: fewer on threads.
    const int customers = (runsOnFibers() && !sim::testing::underEmulator()) ? 20000 : 2000;
    std::size_t mostOwned = 0;
    int served = 0;
    runSimulation([&](Simulation& main) {
        for (int i = 0; i < customers; ++i) {
            main.start([&](Process& self) {
                self.hold(1.5);
                ++served;
            });
            mostOwned = std::max(mostOwned, main.ownedProcesses());
            main.hold(1);
        }
        // The last customer starts one unit before the loop ends and stays 1.5, so it leaves half
        // a unit into this hold.
        main.hold(2);
        EXPECT_EQ(main.ownedProcesses(), 0U);
    });
    EXPECT_EQ(served, customers);
    // One arrives each unit of time and stays 1.5: two at most overlap.
    EXPECT_LE(mostOwned, 2U);
}

TEST(OwnedProcessMisuse, AFunctionProcessUnwindsWhileItsCapturesExist)
{
    std::vector<std::string> log;
    runSimulation([&](Simulation& main) {
        auto witness = std::make_shared<int>(7);
        {
            FunctionProcess p(
                [&log, witness](Process& self) {
                    struct Unwound {
                        std::vector<std::string>& log;
                        // Refers to the capture itself, not to a copy, so the unwinding below
                        // reads it only if p still has its captures then.
                        const std::shared_ptr<int>& w;
                        ~Unwound() { log.push_back("unwound, capture " + std::to_string(*w)); }
                    } guard{log, witness};
                    self.passivate();
                });
            p.activateNow();
            main.hold(1);
        }
        // The lambda held a second reference; a count of 1 shows that it went with p.
        log.push_back("captures gone, uses " + std::to_string(witness.use_count()));
    });
    EXPECT_EQ(log, (std::vector<std::string>{"unwound, capture 7", "captures gone, uses 1"}));
}

TEST(OwnedProcessMisuse, AnOwnedProcessDeletedBeforeItsEndIsForgotten)
{
    runSimulation([](Simulation& main) {
        ProcessHandle h = main.start([](Process& self) { self.passivate(); });
        main.hold(1);
        // Deleting through the handle must also take the process off the block's list, or the
        // block would destroy it again at the end of the run.
        delete h.get();
        EXPECT_EQ(h.get(), nullptr);
        EXPECT_EQ(main.ownedProcesses(), 0U);
        main.hold(1);
    });
}

TEST(OwnedProcessMisuse, BadTimesAndLimitsMeanThePresentOrNoWait)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> ran;
    runSimulation([&](Simulation& main) {
        main.hold(3);
        main.startAt(nan, [&](Process&) { ran.push_back(time()); });
        main.startAfter(-4, [&](Process&) { ran.push_back(time()); });
        // Never due, so -1 must not show up in ran. It also gives the two joins below a process
        // that has not ended, and they must still answer without waiting.
        ProcessHandle long_ = main.startAfter(std::numeric_limits<double>::infinity(), [&](Process&) { ran.push_back(-1); });
        EXPECT_FALSE(long_.join(nan));
        EXPECT_FALSE(long_.join(-1));
        EXPECT_EQ(time(), 3);
        main.hold(1);
    });
    // Both the time that is not a number and the delay of -4 became the present, 3.
    EXPECT_EQ(ran, (std::vector<double>{3, 3}));
}

} // namespace
} // namespace sim
