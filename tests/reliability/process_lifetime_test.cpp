// Threads come and go with their processes: thousands of processes run to the
// end of their bodies, and processes destroyed in every state they can be in,
// leave the program with as many threads as it had before. (Under the address
// sanitizer the leak checker also sees every thread object that is not freed.)

#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>

#include "platform/thread_layer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "int_indexed_vector.h"
#include "kernel_fixtures.h"
#include "live_threads.h"
#include "sqs_invariants.h"
#include "stress_sizes.h"

namespace sim {
namespace {

using reliability::awaitLiveThreadCount;
using reliability::baselineThreadCount;
using reliability::liveThreadCount;
using reliability::threadsPerProcess;
using testing::IntIndexedVector;
using testing::ScriptedProcess;
using testing::sequencingSetIsSound;

// How far ahead the main block holds while a batch of processes runs.
constexpr double longMainBlockHold = 1e6;

// Thousands of processes, a batch at a time, each activated in one of the
// forms, living a few holds (some activate a later process of their batch
// before they end) and ending. Each batch really has a thread per process,
// every process ends terminated, and once all are gone the thread count is
// back where it started.
TEST(ManyProcesses, RunToTheirEndAndLeaveNoThreadBehind)
{
    const long total = reliability::stressSize(10'000, 10'000, 5'000);
    const int batchSize = 250;
    std::optional<int> before = baselineThreadCount();
    if (!before)
        GTEST_SKIP() << "the system does not list the threads of a program";

    long created = 0;
    long ended = 0;
    std::string failure;
    std::mt19937 random(7u);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

    runSimulation([&](Simulation& main) {
        while (created < total && failure.empty()) {
            IntIndexedVector<std::unique_ptr<ScriptedProcess>> batch;
            const int size = static_cast<int>(std::min<long>(batchSize, total - created));
            for (int i = 0; i < size; ++i) {
                batch.push_back(std::make_unique<ScriptedProcess>([&, i](ScriptedProcess& self) {
                    for (int holds = pick(3); holds > 0; --holds)
                        self.hold(1 + pick(4));
                    // A later process of the batch that is still passive is
                    // scheduled behind this one: its thread starts from here.
                    if (i + 1 < static_cast<int>(batch.size()) && batch[i + 1]->idle() && pick(2) == 0)
                        batch[i + 1]->activateAfter(&self);
                    ++ended;
                }));
            }
            created += size;
            // Every process has its thread, suspended, before it is activated:
            // the main block's and one per process of the batch.
            // (Threads of the batch before may take a moment to end.)
            const int expected = *before + threadsPerProcess() * (1 + size);
            if (awaitLiveThreadCount(expected) != expected)
                failure = "a batch of " + std::to_string(size) + " processes runs with " +
                          std::to_string(liveThreadCount().value_or(-1)) + " threads, " +
                          std::to_string(*before) + " before the run";
            for (int i = 0; i < size; ++i) {
                ScriptedProcess& p = *batch[i];
                if (!p.idle())
                    continue;
                switch (pick(5)) {
                case 0:
                    p.activateNow(); // runs at once, until its first hold or its end
                    break;
                case 1:
                    p.activateAt(time() + pick(10));
                    break;
                case 2:
                    p.activateAfterDelay(pick(10), pick(2) == 0);
                    break;
                case 3:
                    p.activateBefore(i > 0 ? batch[pick(i)].get() : nullptr);
                    if (p.idle()) // beside a process without notice: nothing
                        p.activateAt(time());
                    break;
                default:
                    p.activateAfter(&main);
                    break;
                }
            }
            // The last process to end hands the processor back.
            main.hold(longMainBlockHold);
            for (auto& p : batch) {
                if (!p->isTerminated() || !p->idle())
                    failure = p->getName() + " did not run to its end";
            }
            if (SQS->cardinal() != 1 || !sequencingSetIsSound())
                failure = "the set holds more than the main block: " + SQS->content();
        }
    });

    EXPECT_EQ(failure, "");
    EXPECT_EQ(created, total);
    EXPECT_EQ(ended, total);
    EXPECT_EQ(awaitLiveThreadCount(*before), before) << "threads left behind by " << total << " processes";
    std::printf("%ld processes created, run to their end and destroyed\n", created);
    RecordProperty("processes", std::to_string(created));
}

// A process destroyed by the process it has just handed the processor to:
// the destroyer may come before the victim's thread has finished suspending
// itself. The victim must unwind without running on, and no thread may be
// left behind, whichever thread gets there first.
TEST(ProcessDestruction, ByTheProcessItHasJustHandedOverTo)
{
    const long rounds = reliability::stressSize(1'000, 1'000, 300);
    std::optional<int> before = baselineThreadCount();
    int unwound = 0;
    int continued = 0;
    long done = 0;
    std::string failure;

    runSimulation([&](Simulation& main) {
        for (long round = 0; round < rounds && failure.empty(); ++round) {
            ScriptedProcess* victim = nullptr;
            ScriptedProcess destroyer([&](ScriptedProcess&) {
                delete victim;
                victim = nullptr;
            });
            victim = new ScriptedProcess([&](ScriptedProcess&) {
                struct Local {
                    int& unwound;
                    ~Local() { ++unwound; }
                } local{unwound};
                destroyer.activateNow(); // runs at once and destroys this process
                ++continued;
            });
            victim->activateNow();
            if (victim != nullptr || !destroyer.isTerminated() || current() != &main || SQS->cardinal() != 1)
                failure = "round " + std::to_string(round) + ": the destroyer did not end the victim";
            ++done;
        }
    });

    EXPECT_EQ(failure, "");
    EXPECT_EQ(done, rounds);
    EXPECT_EQ(unwound, rounds);
    EXPECT_EQ(continued, 0);
    if (before) {
        EXPECT_EQ(awaitLiveThreadCount(*before), before) << "threads left behind";
    }
}

// Destroyed in every state: each row brings a group of processes into one
// state, checks that they are in it, destroys them and checks that nothing of
// them is left: no notice in the set, no place in a list, no thread, and a
// suspended body unwinds (its locals are destroyed) without running on.
struct Scene {
    Simulation& main;
    Head queue;
};

struct DestroyedState {
    const char* name;
    // What a process does once it runs; none for processes that never run.
    std::function<void(ScriptedProcess&, Scene&)> life;
    // How the main block schedules it; the main block then holds for 1.
    std::function<void(ScriptedProcess&, Scene&)> schedule;
    // The state it must be in before it is destroyed.
    bool started;
    bool terminated;
    bool scheduled;
    bool inQueue;
    // Its thread is refused at creation.
    bool refused = false;
    // Destroyed by another process than the main block.
    bool byAnotherProcess = false;
    // Destroyed by the program after the run, while still scheduled.
    bool afterTheRun = false;
    friend void PrintTo(const DestroyedState& s, std::ostream* out) { *out << s.name; }
};

const auto runsNow = [](ScriptedProcess& p, Scene&) { p.activateAt(time()); };

const DestroyedState destroyedStates[] = {
    {"never_started_never_scheduled", {}, {}, false, false, false, false},
    {"never_started_and_refused_its_thread", {}, {}, false, false, false, false, true},
    {"refused_its_thread_and_scheduled_later", {}, [](ScriptedProcess& p, Scene&) { p.activateAt(time() + 5); },
        false, false, true, false, true},
    {"scheduled_never_started", {}, [](ScriptedProcess& p, Scene&) { p.activateAt(time() + 5); }, false, false, true,
        false},
    {"passive_inside_passivate", [](ScriptedProcess& self, Scene&) { self.passivate(); }, runsNow, true, false,
        false, false},
    {"waiting_in_a_list", [](ScriptedProcess& self, Scene& scene) { self.wait(&scene.queue); }, runsNow, true,
        false, false, true},
    {"suspended_inside_hold", [](ScriptedProcess& self, Scene&) { self.hold(100); }, runsNow, true, false, true,
        false},
    {"suspended_inside_hold_destroyed_by_another_process", [](ScriptedProcess& self, Scene&) { self.hold(100); },
        runsNow, true, false, true, false, false, true},
    {"suspended_inside_its_own_reactivation",
        [](ScriptedProcess& self, Scene& scene) { self.reactivateAfter(&scene.main); }, runsNow, true, false, true,
        false},
    {"terminated", [](ScriptedProcess&, Scene&) {}, runsNow, true, true, false, false},
    {"terminated_destroyed_by_another_process", [](ScriptedProcess&, Scene&) {}, runsNow, true, true, false, false,
        false, true},
    {"scheduled_when_the_run_ends", [](ScriptedProcess& self, Scene&) { self.hold(1e9); }, runsNow, true, false,
        true, false, false, false, true},
};

class DestroyedProcesses : public ::testing::TestWithParam<DestroyedState> {};

TEST_P(DestroyedProcesses, LeaveNoNoticeNoListEntryAndNoThread)
{
    const DestroyedState& state = GetParam();
    const int count = 50;
    std::optional<int> before = baselineThreadCount();

    struct Probe {
        int started = 0;
        int continued = 0;
        int unwound = 0;
    } probe;
    std::vector<std::unique_ptr<ScriptedProcess>> processes;
    std::string failure;

    auto destroyAll = [&] {
        processes.clear();
    };

    runSimulation([&](Simulation& main) {
        Scene scene{main, {}};
        for (int i = 0; i < count; ++i) {
            if (state.refused)
                platform::refuseThreadCreationForTesting(1);
            processes.push_back(std::make_unique<ScriptedProcess>([&](ScriptedProcess& self) {
                struct Local {
                    int& unwound;
                    ~Local() { ++unwound; }
                } local{probe.unwound};
                ++probe.started;
                if (state.life)
                    state.life(self, scene);
                ++probe.continued;
            }));
            if (processes.back()->hasThread() == state.refused)
                failure = "thread creation was not refused as asked";
        }
        if (state.schedule) {
            for (auto& p : processes)
                state.schedule(*p, scene);
        }
        main.hold(1);

        for (auto& p : processes) {
            std::string name = p->getName();
            if ((probe.started > 0) != state.started)
                failure = name + (state.started ? " never started" : " started");
            if (p->isTerminated() != state.terminated)
                failure = name + (state.terminated ? " is not terminated" : " is terminated");
            if (p->idle() == state.scheduled)
                failure = name + (state.scheduled ? " is not scheduled" : " is scheduled");
            if ((p->owner() == &scene.queue) != state.inQueue)
                failure = name + (state.inQueue ? " is not waiting" : " is waiting");
        }
        EXPECT_EQ(probe.started, state.started ? count : 0);

        if (state.afterTheRun)
            return;
        if (state.byAnotherProcess) {
            ScriptedProcess reaper([&](ScriptedProcess&) { destroyAll(); });
            reaper.activateNow();
            if (!reaper.isTerminated())
                failure = "the process that destroys the others did not end";
        } else {
            destroyAll();
        }
        if (SQS->cardinal() != 1 || current() != &main || !sequencingSetIsSound())
            failure = "the set holds more than the main block: " + SQS->content();
        if (!scene.queue.empty() || scene.queue.content() != "")
            failure = "the list still holds destroyed processes: " + scene.queue.content();
        // Only the main block's thread is left.
        if (before && awaitLiveThreadCount(*before + threadsPerProcess()) != *before + threadsPerProcess())
            failure = "threads left behind inside the run: " + std::to_string(liveThreadCount().value_or(-1));
    });
    if (state.afterTheRun)
        destroyAll();

    EXPECT_EQ(failure, "");
    EXPECT_TRUE(processes.empty());
    // A suspended body unwinds when its process is destroyed; a finished one
    // had unwound already; one that never started has nothing to unwind.
    EXPECT_EQ(probe.unwound, probe.started);
    EXPECT_EQ(probe.continued, state.terminated ? count : 0);
    if (before) {
        EXPECT_EQ(awaitLiveThreadCount(*before), before) << "threads left behind";
    }
    std::printf("%d processes destroyed %s\n", count, state.name);
}

INSTANTIATE_TEST_SUITE_P(States, DestroyedProcesses, ::testing::ValuesIn(destroyedStates),
    sim::testing::CaseName{});

} // namespace
} // namespace sim
