// The one-call hand-over and the options that shape new process threads.

#include <simulation/process_thread.h>

#include "backend_skip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace sim {
namespace {

// Two threads that hand the processor straight back to each other.
class PingPong : public ProcessThread {
public:
    PingPong(std::atomic<int>& turns, int rounds)
        : turns_(turns)
        , rounds_(rounds)
    {
    }
    ~PingPong() override { endThread(); }
    PingPong* partner = nullptr;

protected:
    void run() override
    {
        for (int i = 0; i < rounds_; ++i) {
            turns_++;
            handOver(*partner);
        }
    }

private:
    std::atomic<int>& turns_;
    int rounds_;
};

TEST(HandOver, ATargetThatHandsStraightBackIsNeverLost)
{
    // Under an emulator a hand-over that finds its target still running can
    // cost milliseconds: fewer rounds there.
    const int rounds = sim::testing::underEmulator() ? 200 : 2000;
    std::atomic<int> turns{0};
    PingPong a(turns, rounds);
    PingPong b(turns, rounds);
    a.partner = &b;
    b.partner = &a;
    a.start();
    b.start();
    ASSERT_EQ(a.resume(), 1);
    // a ends after its last round; b is left inside its last hand-over.
    a.waitForEnd();
    EXPECT_EQ(turns, 2 * rounds);
}

// Options are program-wide: each test puts them back.
class ThreadOptions : public ::testing::Test {
protected:
    ~ThreadOptions() override
    {
        ProcessThread::setSingleProcessor(singleProcessor_);
        ProcessThread::setStackSize(stackSize_);
    }

private:
    bool singleProcessor_ = ProcessThread::singleProcessor();
    std::size_t stackSize_ = ProcessThread::stackSize();
};

#if defined(__linux__)

// Records what its thread sees of itself.
class Introspecting : public ProcessThread {
public:
    ~Introspecting() override { endThread(); }
    int processors = 0;
    int processor = -1;
    std::size_t stackBytes = 0;

protected:
    void run() override
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            processors = CPU_COUNT(&set);
        processor = sched_getcpu();
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stackBytes);
            pthread_attr_destroy(&attributes);
        }
    }
};

int processorsOfThisThread()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

void runToEnd(Introspecting& thread)
{
    thread.start();
    ASSERT_TRUE(thread.hasThread());
    ASSERT_EQ(thread.resume(), 1);
    thread.waitForEnd();
}

TEST_F(ThreadOptions, SingleProcessorTiesEachThreadToOneProcessor)
{
    SIMULATION_SKIP_ON_FIBERS("fibers run on the processors of their host thread");
    ProcessThread::setSingleProcessor(true);
    Introspecting tied;
    runToEnd(tied);
    EXPECT_EQ(tied.processors, 1);

    ProcessThread::setSingleProcessor(false);
    Introspecting free;
    runToEnd(free);
    EXPECT_EQ(free.processors, processorsOfThisThread());
}

TEST_F(ThreadOptions, SimulationsOfTwoHostThreadsGetProcessorsOfTheirOwn)
{
    SIMULATION_SKIP_ON_FIBERS("fibers run on the processors of their host thread");
    if (processorsOfThisThread() < 2)
        GTEST_SKIP() << "the program may use one processor only";
    ProcessThread::setSingleProcessor(true);
    Introspecting first;
    Introspecting second;
    std::thread([&] { runToEnd(first); }).join();
    std::thread([&] { runToEnd(second); }).join();
    EXPECT_EQ(first.processors, 1);
    EXPECT_EQ(second.processors, 1);
    EXPECT_NE(first.processor, second.processor);
}

TEST_F(ThreadOptions, StackSizeIsAppliedToNewThreads)
{
    SIMULATION_SKIP_ON_FIBERS("the fiber tests check fiber stacks");
    constexpr std::size_t requested = 256 * 1024;
    ProcessThread::setStackSize(requested);
    Introspecting small;
    runToEnd(small);

    ProcessThread::setStackSize(0);
    Introspecting standard;
    runToEnd(standard);

    // The system may add room of its own (thread-local storage, which a
    // sanitizer makes large), so the size is at least the one asked for and
    // below the system's default of several megabytes.
    EXPECT_GE(small.stackBytes, requested);
    EXPECT_LT(small.stackBytes, standard.stackBytes);
}

#endif

} // namespace
} // namespace sim
