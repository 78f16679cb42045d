// The process's futex table on Linux: grown for simulations side by side,
// left alone by a single simulation, however many threads it has.

#include <simulation/main_block.h>
#include <simulation/process.h>

#include "backend_skip.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace sim {
namespace {

// Slots of the process's own futex table; 0 when it uses the system-wide
// one, negative when the kernel has no such table (before Linux 6.16).
int futexTableSlots()
{
#if defined(__linux__)
    constexpr int futexHash = 78;
    constexpr int getSlots = 2;
    return prctl(futexHash, getSlots, 0, 0, 0);
#else
    return -1;
#endif
}

class Waiter : public Process {
public:
    void actions() override
    {
        for (;;)
            hold(1);
    }
};

// A run whose main block makes `processes` processes, lets each run once,
// and then meets the other runs at `made` before calling `whileAllExist`
// and meeting them again at `done`.
void runWith(int processes, std::latch& made, std::latch& done, const std::function<void()>& whileAllExist)
{
    runSimulation([&](Simulation& block) {
        std::vector<std::unique_ptr<Waiter>> waiters;
        for (int i = 0; i < processes; ++i) {
            waiters.push_back(std::make_unique<Waiter>());
            waiters.back()->activateNow();
        }
        block.hold(0.5);
        made.arrive_and_wait();
        if (whileAllExist)
            whileAllExist();
        done.arrive_and_wait();
    });
}

void skipWithoutOwnTable()
{
    // A process with one thread has no table of its own yet; a second
    // thread makes one where the kernel has them.
    std::thread([] {}).join();
    if (futexTableSlots() <= 0)
        GTEST_SKIP() << "the kernel gives this process no futex table of its own";
}

TEST(FutexTable, GrowsToFourSlotsPerThreadForSimulationsSideBySide)
{
    SIMULATION_SKIP_ON_FIBERS("fibers park no thread per process");
    skipWithoutOwnTable();
    if (IsSkipped())
        return;
    constexpr int processesPerRun = 150;
    constexpr int runs = 2;
    std::latch made(runs);
    std::latch done(runs);
    int slots = 0;
    std::thread other([&] { runWith(processesPerRun, made, done, {}); });
    runWith(processesPerRun, made, done, [&] { slots = futexTableSlots(); });
    other.join();
    // Each run has its processes and its main block.
    EXPECT_GE(slots, 4 * runs * (processesPerRun + 1));
}

TEST(FutexTable, SingleSimulationLeavesItAlone)
{
    SIMULATION_SKIP_ON_FIBERS("fibers park no thread per process");
    skipWithoutOwnTable();
    if (IsSkipped())
        return;
    // So many threads that four slots each are more than the side-by-side
    // case above can have left (4096 for its 302 threads), so that a growth
    // by this run would show after that case too, in one program.
    constexpr int processes = 1100;
    constexpr int threads = processes + 1;
    // The kernel sizes the table itself, at four slots per CPU at most.
    if (4 * std::thread::hardware_concurrency() >= 4 * threads)
        GTEST_SKIP() << "the kernel's own sizing would reach four slots per thread";
    std::latch made(1);
    std::latch done(1);
    int during = 0;
    runWith(processes, made, done, [&] { during = futexTableSlots(); });
    EXPECT_GT(during, 0);
    EXPECT_LT(during, 4 * threads);
}

} // namespace
} // namespace sim
