// Many simulations at once: runs on several host threads each produce exactly
// the trace they produce alone, and one thread can run one after another.

#include <simulation/drawing.h>
#include <simulation/main_block.h>
#include <simulation/random_generator.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

constexpr int stepsPerCustomer = 20;

// Under Wine, several simulations running at once on the Windows thread layer
// have been seen to hang now and then (a destroyed process's thread that
// never ends while other runs hand over): that is open, so the concurrent
// case is not run there. Natively and under the sanitizers it is.
bool underEmulator()
{
    return std::getenv("SIMULATION_UNDER_EMULATOR") != nullptr;
}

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
    if (underEmulator())
        GTEST_SKIP() << "simulations at once hang now and then under Wine; open in the Windows thread layer";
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
