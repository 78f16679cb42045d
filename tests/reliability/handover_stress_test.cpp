// Hand-over stress: processes take turns through a random mix of hold, every
// form of activate (with and without reactivation, prior or not), passivate
// and cancel, until a fixed number of hand-overs has happened.
//
// Every process counts itself in while it runs model code and out around each
// operation that may hand the processor over. After every step the count must
// read exactly 1, the running thread must be the current process's own, and
// the sequencing set must be sound. Two threads running model code at once
// show in the count; a wake-up that is lost leaves every thread suspended, and
// the run hangs until CTest's timeout fails it.

#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "int_indexed_vector.h"
#include "kernel_fixtures.h"
#include "sqs_invariants.h"
#include "stress_sizes.h"

namespace sim {
namespace {

using testing::IntIndexedVector;
using testing::ScriptedProcess;
using testing::sequencingSetIsSound;

// How far ahead the main block holds: it runs again only when every worker is
// passive or later than that, or when the run is over.
constexpr double mainBlockHold = 1e4;

enum Operation { holdOp, activateOp, passivateOp, cancelOp, operationCount };

class HandOverStress {
public:
    HandOverStress(int workerCount, unsigned seed, long targetHandOvers)
        : workerCount_(workerCount)
        , target_(targetHandOvers)
        , random_(seed)
    {
    }

    long handOvers() const { return handOvers_; }
    long steps() const { return steps_; }
    int highestRunningCount() const { return highestRunning_; }
    const std::string& failure() const { return failure_; }
    const std::array<long, operationCount>& operationsDone() const { return operationsDone_; }
    const std::vector<long>& turnsPerWorker() const { return turns_; }

    // The main block's body.
    void runMainBlock(Simulation& main)
    {
        main_ = &main;
        enter(main);
        for (int id = 0; id < workerCount_; ++id) {
            workers_.push_back(std::make_unique<ScriptedProcess>([this, id](ScriptedProcess& self) {
                work(id, self);
            }));
            std::string name = "w";
            name += std::to_string(id);
            workers_.back()->setName(name);
        }
        turns_.assign(static_cast<std::size_t>(workerCount_), 0);
        for (auto& worker : workers_)
            around(main, [&] { worker->activateAt(time() + anyDuration()); });
        for (;;) {
            around(main, [&] { main.hold(mainBlockHold); });
            if (finished())
                break;
            // Every worker is passive or due after the block: bring them all to
            // the present, behind the block, which keeps the processor.
            for (auto& worker : workers_)
                around(main, [&] { worker->reactivateAt(time()); });
        }
        leave();
        // The workers are suspended inside their operations; destroying them
        // here stops their threads.
        workers_.clear();
    }

private:
    bool finished() const { return handOvers_ >= target_ || !failure_.empty(); }

    void fail(const std::string& what)
    {
        if (failure_.empty())
            failure_ = "at step " + std::to_string(steps_) + " (time " + std::to_string(time()) + "): " + what;
    }

    // A process starts or goes on running model code.
    void enter(Process& self)
    {
        int running = ++running_;
        if (running > highestRunning_)
            highestRunning_ = running;
        ++steps_;
        if (running != 1)
            fail(std::to_string(running) + " model threads run");
        if (current() != &self)
            fail(self.getName() + " runs but the current process is " +
                 (current() != nullptr ? current()->getName() : std::string("none")));
        if (!self.isCallingThread())
            fail(self.getName() + " runs on a thread that is not its own");
        if (lastRunner_ != &self) {
            if (lastRunner_ != nullptr)
                ++handOvers_;
            lastRunner_ = &self;
        }
        if (auto sound = sequencingSetIsSound(); !sound)
            fail(sound.message());
    }

    void leave() { --running_; }

    template <class Action>
    void around(Process& self, Action action)
    {
        leave();
        action();
        enter(self);
    }

    // A worker's body: random steps until the run is over, then the processor
    // goes back to the main block, which ends the run.
    void work(int id, ScriptedProcess& self)
    {
        enter(self);
        while (!finished()) {
            ++turns_[id];
            step(self);
        }
        leave();
        main_->reactivateNow();
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    Process& anyWorker() { return *workers_[pick(workerCount_)]; }

    // A worker, the main block or none.
    Process* anyOther()
    {
        int choice = pick(workerCount_ + 2);
        if (choice < workerCount_)
            return workers_[choice].get();
        return choice == workerCount_ ? main_ : nullptr;
    }

    // Mostly small positive durations that make ties likely; now and then 0,
    // a negative one or one that is not a number, and rarely infinity.
    double anyDuration()
    {
        static const double durations[] = {0.5, 1, 1, 2, 3, 1, 0.5, 2, 0, -1,
            std::numeric_limits<double>::quiet_NaN()};
        if (pick(500) == 0)
            return std::numeric_limits<double>::infinity();
        return durations[pick(static_cast<int>(std::size(durations)))];
    }

    void step(ScriptedProcess& self)
    {
        int roll = pick(20);
        Operation operation = roll < 7 ? holdOp : roll < 15 ? activateOp : roll < 17 ? passivateOp : cancelOp;
        ++operationsDone_[operation];
        switch (operation) {
        case holdOp: {
            double t = anyDuration();
            around(self, [&] { self.hold(t); });
            break;
        }
        case activateOp: {
            Process& target = anyWorker();
            bool reactivate = pick(3) == 0;
            auto kind = static_cast<ActivationKind>(pick(5));
            double t = kind == at ? time() + anyDuration() : anyDuration();
            Process* other = anyOther();
            bool prior = pick(2) == 0;
            around(self, [&] { target.activate(reactivate, kind, t, other, prior); });
            break;
        }
        case passivateOp:
            around(self, [&] { self.passivate(); });
            break;
        case cancelOp: {
            Process& target = pick(3) == 0 ? static_cast<Process&>(self) : anyWorker();
            around(self, [&] { self.cancel(&target); });
            break;
        }
        case operationCount:
            break;
        }
    }

    const int workerCount_;
    const long target_;
    std::mt19937 random_;
    Simulation* main_ = nullptr;
    IntIndexedVector<std::unique_ptr<ScriptedProcess>> workers_;

    std::atomic<int> running_{0};
    int highestRunning_ = 0;
    const Process* lastRunner_ = nullptr;
    long handOvers_ = 0;
    long steps_ = 0;
    std::array<long, operationCount> operationsDone_{};
    IntIndexedVector<long> turns_;
    std::string failure_;
};

// The total number of hand-overs is shared out among the process counts.
const int processCounts[] = {2, 3, 10, 40, 100};

long handOversPerCount()
{
    long total = reliability::stressSize(1'000'000, 250'000, 50'000);
    return total / static_cast<long>(std::size(processCounts));
}

class HandOvers : public ::testing::TestWithParam<int> {};

TEST_P(HandOvers, NeverRunTwoThreadsAndNeverLoseAWakeUp)
{
    const int processes = GetParam();
    const long target = handOversPerCount();
    HandOverStress stress(processes - 1, 1000u + static_cast<unsigned>(processes), target);
    int status = runSimulation([&](Simulation& main) { stress.runMainBlock(main); });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(stress.failure(), "");
    EXPECT_EQ(stress.highestRunningCount(), 1);
    EXPECT_GE(stress.handOvers(), target);
    const char* names[] = {"hold", "activate", "passivate", "cancel"};
    for (std::size_t op = 0; op < operationCount; ++op)
        EXPECT_GT(stress.operationsDone()[op], 0) << names[op] << " never drawn";
    for (std::size_t id = 0; id < stress.turnsPerWorker().size(); ++id)
        EXPECT_GT(stress.turnsPerWorker()[id], 0) << "worker " << id << " never ran";
    std::printf("%d processes: %ld hand-overs in %ld steps\n", processes, stress.handOvers(), stress.steps());
    RecordProperty("handOvers", std::to_string(stress.handOvers()));
}

INSTANTIATE_TEST_SUITE_P(Processes, HandOvers, ::testing::ValuesIn(processCounts));

} // namespace
} // namespace sim
