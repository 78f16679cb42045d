// Many simulations at once: runs on several host threads each produce exactly
// the trace they produce alone, and one thread can run one after another.

#include <simulation/drawing.h>
#include <simulation/main_block.h>
#include <simulation/random_generator.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

constexpr int stepsPerCustomer = 20;

// A seeded model whose course depends on every draw: customers that hold for
// drawn times and sometimes wake one another; the trace lists who ran when.
std::string seededTrace(unsigned seed)
{
    const int steps = stepsPerCustomer;
    std::string trace;
    runSimulation([&](Simulation& main) {
        seedRandom(seed);
        std::vector<std::unique_ptr<ScriptedProcess>> customers;
        for (int i = 0; i < 12; ++i) {
            customers.push_back(std::make_unique<ScriptedProcess>([&, i](ScriptedProcess& self) {
                for (int step = 0; step < steps; ++step) {
                    trace += timeText(time()) + " C" + std::to_string(i) + "\n";
                    self.hold(uniform(0.5, 3.0));
                    if (randomBelow(4) == 0) {
                        auto& other = *customers[static_cast<std::size_t>(randomBelow(12))];
                        other.reactivateAfterDelay(0.25);
                    }
                }
            }));
            customers.back()->activateAfterDelay(randint(0, 5));
        }
        main.runUntil(30);
        trace += "end at " + timeText(time()) + " with " + std::to_string(SQS->cardinal()) + " scheduled\n";
    });
    return trace;
}

TEST(ConcurrentRuns, EachRunOnItsOwnThreadMatchesItsSoloRun)
{
    constexpr int runs = 8;
    std::vector<std::string> solo;
    for (int i = 0; i < runs; ++i)
        solo.push_back(seededTrace(1000u + static_cast<unsigned>(i)));
    // The seeds make different courses, so a run that read another's state
    // would show.
    EXPECT_NE(solo[0], solo[1]);

    std::vector<std::string> together(runs);
    std::vector<std::thread> hosts;
    for (int i = 0; i < runs; ++i)
        hosts.emplace_back([&together, i] { together[static_cast<std::size_t>(i)] = seededTrace(1000u + static_cast<unsigned>(i)); });
    for (auto& host : hosts)
        host.join();

    for (int i = 0; i < runs; ++i)
        EXPECT_EQ(together[static_cast<std::size_t>(i)], solo[static_cast<std::size_t>(i)]) << "run " << i;
}

// Runs each made by a host thread of its own, which ends right after its run,
// while the runs of other lanes go on: all lanes at once, or taking turns.
// Every run ends with its customers suspended, so each one destroys
// suspended process threads; the ends of host threads and of process threads
// meet at every moment. (With MinGW this hung: a host thread's end and a
// process thread's end waited for each other in the runtime; or a host
// thread's end faulted on its freed per-thread state.) A run that does not
// finish is named on stderr before the test's time limit ends the program.
struct HostPattern {
    const char* name;
    bool takeTurns;
};

class HostThreadsThatEnd : public ::testing::TestWithParam<HostPattern> {};

TEST_P(HostThreadsThatEnd, EveryRunMatchesItsSoloRun)
{
    constexpr int lanes = 4;
    constexpr int runsPerLane = 4;
    constexpr int runs = lanes * runsPerLane;
    std::vector<std::string> solo;
    for (int i = 0; i < runs; ++i)
        solo.push_back(seededTrace(2000u + static_cast<unsigned>(i)));

    std::vector<std::string> traces(runs);
    std::vector<std::atomic<int>> finished(lanes);
    std::mutex turn;
    std::vector<std::thread> pool;
    for (int lane = 0; lane < lanes; ++lane) {
        pool.emplace_back([&, lane] {
            for (int k = 0; k < runsPerLane; ++k) {
                std::unique_lock<std::mutex> lock(turn, std::defer_lock);
                if (GetParam().takeTurns)
                    lock.lock();
                int run = lane * runsPerLane + k;
                std::thread host([&traces, run] {
                    traces[static_cast<std::size_t>(run)] = seededTrace(2000u + static_cast<unsigned>(run));
                });
                host.join();
                ++finished[static_cast<std::size_t>(lane)];
            }
        });
    }
    std::atomic<bool> allEnded{false};
    std::thread watchdog([&] {
        for (int tenth = 0; tenth < 600 && !allEnded; ++tenth)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (allEnded)
            return;
        for (int lane = 0; lane < lanes; ++lane) {
            int done = finished[static_cast<std::size_t>(lane)];
            if (done < runsPerLane)
                std::fprintf(stderr, "lane %d is still in its run %d of %d after 60 s\n", lane, done + 1, runsPerLane);
        }
    });
    for (auto& lane : pool)
        lane.join();
    allEnded = true;
    watchdog.join();

    for (int i = 0; i < runs; ++i)
        EXPECT_EQ(traces[static_cast<std::size_t>(i)], solo[static_cast<std::size_t>(i)]) << "run " << i;
}

INSTANTIATE_TEST_SUITE_P(ConcurrentRuns, HostThreadsThatEnd,
                         ::testing::Values(HostPattern{"AllAtOnce", false}, HostPattern{"TakingTurns", true}),
                         [](const ::testing::TestParamInfo<HostPattern>& pattern) { return std::string(pattern.param.name); });

TEST(ConcurrentRuns, AThreadOutsideAnyRunSeesNoSequencingSet)
{
    runSimulation([](Simulation&) {
        Head* seenByPlainThread = SQS;
        std::thread plain([&] { seenByPlainThread = SQS; });
        plain.join();
        EXPECT_EQ(seenByPlainThread, nullptr);
        EXPECT_NE(SQS.get(), nullptr);
    });
}

} // namespace
} // namespace sim
