// What scheduling costs in memory: a process is made with its name kept as
// its address and its two notices inside it, so that making a process (its
// thread aside), scheduling, reactivating and cancelling it allocate
// nothing, in a short sequencing set and in a long one whose index has
// reached its size. This program replaces operator new with one that counts
// the calling thread's allocations (counting_new.cpp).

#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "case_name.h"
#include "kernel_fixtures.h"

// The calling thread's allocations so far (counting_new.cpp).
std::uint64_t allocationsOnThisThread();

namespace sim {
namespace {

using testing::ScriptedProcess;

// A process that never runs (it has no thread), and whose body is no function
// that would allocate.
class Idle : public Process {
public:
    Idle()
        : Process(false)
    {
    }
    void actions() override {}
};

struct Scene {
    Simulation& main;
    std::vector<std::unique_ptr<Idle>>& idle;
    std::mt19937& random;
};

struct AllocationCase {
    const char* name;
    // Runs once to warm up (the set's index reaching its size, say), then
    // again counted.
    std::function<void(Scene&)> step;
    // How many processes the scene holds, all scheduled at times after the
    // main block's.
    int processes;
    friend void PrintTo(const AllocationCase& c, std::ostream* out) { *out << c.name; }
};

double later(std::mt19937& random)
{
    return time() + 1 + static_cast<double>(random() % 100000) / 64.0;
}

const AllocationCase allocationCases[] = {
    {"making_and_destroying_a_process",
        [](Scene&) {
            for (int i = 0; i < 100; ++i) {
                Idle p;
                (void)p;
            }
        },
        0},
    {"scheduling_and_cancelling",
        [](Scene& s) {
            Idle p;
            for (int i = 0; i < 1000; ++i) {
                p.activateAt(later(s.random), i % 2 == 0);
                s.main.cancel(&p);
                p.activateAfterDelay(1);
                p.reactivateBefore(s.idle.empty() ? &p : s.idle.front().get());
                s.main.cancel(&p);
            }
        },
        4},
    {"reactivations_in_a_long_set",
        [](Scene& s) {
            for (int i = 0; i < 5000; ++i) {
                Idle& p = *s.idle[s.random() % s.idle.size()];
                switch (s.random() % 4) {
                case 0:
                    p.reactivateAfter(s.idle[s.random() % s.idle.size()].get());
                    break;
                case 1:
                    s.main.cancel(&p);
                    p.activateAt(later(s.random), true);
                    break;
                default:
                    p.reactivateAt(later(s.random));
                    break;
                }
            }
        },
        400},
};

class SchedulingAllocates : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(SchedulingAllocates, Nothing)
{
    const AllocationCase& row = GetParam();
    std::uint64_t counted = 0;
    int status = runSimulation([&](Simulation& main) {
        std::mt19937 random(5);
        std::vector<std::unique_ptr<Idle>> idle;
        for (int i = 0; i < row.processes; ++i) {
            idle.push_back(std::make_unique<Idle>());
            idle.back()->activateAt(later(random));
        }
        Scene scene{main, idle, random};
        row.step(scene);
        const std::uint64_t before = allocationsOnThisThread();
        row.step(scene);
        counted = allocationsOnThisThread() - before;
        for (auto& p : idle)
            main.cancel(p.get());
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(counted, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, SchedulingAllocates, ::testing::ValuesIn(allocationCases), sim::testing::CaseName{});

} // namespace
} // namespace sim
