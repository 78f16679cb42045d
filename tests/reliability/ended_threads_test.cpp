// A process whose body has ended gives its system thread back even when the
// process object lives on: a model that creates many short-lived processes
// and never destroys them runs in a bounded number of threads.

#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel_fixtures.h"
#include "live_threads.h"
#include "stress_sizes.h"

namespace sim {
namespace {

using reliability::baselineThreadCount;
using reliability::liveThreadCount;
using reliability::threadsPerProcess;
using testing::ScriptedProcess;

TEST(EndedBodies, GiveTheirThreadsBackSoThatTheThreadCountStaysBounded)
{
    const long total = reliability::stressSize(3'000, 1'000, 300);
    std::optional<int> before = baselineThreadCount();
    if (!before)
        GTEST_SKIP() << "the system does not list the threads of a program";

    long ended = 0;
    int worstExcess = 0;
    std::string worstAt;
    std::vector<std::unique_ptr<ScriptedProcess>> customers;
    runSimulation([&](Simulation& main) {
        for (long i = 0; i < total; ++i) {
            customers.push_back(std::make_unique<ScriptedProcess>([&](ScriptedProcess& self) {
                self.hold(1.5);
                ++ended;
            }));
            // Threads now: the main block's, one per body that has not
            // ended (the new one's included), and a few more of bodies that
            // have ended and are still on their way out (each is reaped by the
            // system once it gets a processor again, which on a busy machine
            // may take a moment). Without reaping the count would grow with
            // every process, to thousands.
            constexpr int onTheirWayOut = 16;
            const long unended = static_cast<long>(customers.size()) - ended;
            const int allowed = *before + threadsPerProcess() * static_cast<int>(1 + unended + onTheirWayOut);
            const int live = liveThreadCount().value_or(allowed);
            if (live - allowed > worstExcess) {
                worstExcess = live - allowed;
                worstAt = std::to_string(live) + " threads with " + std::to_string(unended) +
                          " bodies not ended, after " + std::to_string(i + 1) + " processes";
            }
            customers.back()->activateAt(sim::time() + 1.0);
            main.hold(0.5);
        }
        main.hold(10);
    });
    EXPECT_EQ(ended, total);
    EXPECT_EQ(worstExcess, 0) << worstAt;
    customers.clear();
}

} // namespace
} // namespace sim
