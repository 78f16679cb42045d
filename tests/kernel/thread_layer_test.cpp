// The platform layer's suspend counts, seen directly.

#include "platform/thread_layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sim::platform {
namespace {

// Shared by the test's thread and the thread under test, hence the atomics. `self` can be a plain
// pointer because the tests that use it set it before the first resume, while the body cannot have
// begun. `suspendAnswer` starts at -1 so that an answer never stored cannot pass for the expected
// 0.
struct Probe {
    std::atomic<int> runs{0};
    NativeThread* self = nullptr;
    std::atomic<int> suspendAnswer{-1};
    std::atomic<bool> aboutToSuspend{false};
    std::atomic<bool> passedSuspension{false};
};

void countRun(void* argument)
{
    static_cast<Probe*>(argument)->runs++;
}

// Raises `aboutToSuspend` before the call, so a test that sees it knows the suspension is near,
// not that it has taken effect. `passedSuspension` is set only once the call has returned.
void runThenSuspend(void* argument)
{
    auto& probe = *static_cast<Probe*>(argument);
    probe.runs++;
    probe.aboutToSuspend = true;
    probe.suspendAnswer = suspendThread(*probe.self);
    probe.passedSuspension = true;
}

TEST(ThreadLayer, ANewThreadWaitsForItsFirstResume)
{
    Probe probe;
    std::uint32_t id = 0;
    NativeThread* thread = createSuspendedThread(countRun, &probe, id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(probe.runs, 0);
    EXPECT_EQ(resumeThread(*thread), 1);
    waitForEnd(*thread);
    EXPECT_EQ(probe.runs, 1);
    // An ended thread has nothing left to resume.
    EXPECT_EQ(resumeThread(*thread), 0);
    EXPECT_FALSE(awaitSuspension(*thread));
    destroyThread(thread);
}

// Each call answers the count it found: creation leaves 1, the suspend answers 1 and makes it 2,
// the first resume answers 2 and leaves 1, and the second answers 1 and lets the body run.
TEST(ThreadLayer, CountsAboveOneNeedOneResumeEach)
{
    Probe probe;
    std::uint32_t id = 0;
    NativeThread* thread = createSuspendedThread(countRun, &probe, id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(suspendThread(*thread), 1); // from outside: the count becomes 2
    EXPECT_EQ(resumeThread(*thread), 2);
    EXPECT_TRUE(awaitSuspension(*thread)); // still suspended once
    EXPECT_EQ(probe.runs, 0);
    EXPECT_EQ(resumeThread(*thread), 1);
    waitForEnd(*thread);
    EXPECT_EQ(probe.runs, 1);
    destroyThread(thread);
}

TEST(ThreadLayer, ASelfSuspendedThreadStopsInsideTheCallUntilResumed)
{
    Probe probe;
    std::uint32_t id = 0;
    NativeThread* thread = createSuspendedThread(runThenSuspend, &probe, id);
    ASSERT_NE(thread, nullptr);
    // Must come before the first resume, as the body dereferences it.
    probe.self = thread;
    EXPECT_EQ(resumeThread(*thread), 1);
    while (!probe.aboutToSuspend)
        std::this_thread::yield();
    // It stays inside its suspension until resumed, which finds it suspended
    // once; the layer's wait between tries may be a plain pause (Windows), so
    // the resume tries until the system says so.
    EXPECT_FALSE(probe.passedSuspension);
    EXPECT_EQ(resumeUntilSuspended(*thread), 1);
    // The flag and the answer are stored after the suspension returns, so reading them before the
    // thread's end would race with it.
    waitForEnd(*thread);
    EXPECT_TRUE(probe.passedSuspension);
    EXPECT_EQ(probe.suspendAnswer, 0); // it was running, count 0, when it suspended
    destroyThread(thread);
}

// The body has started, so `runs` stays 1, but the statement after its suspension must not be
// reached.
TEST(ThreadLayer, DestroyingASuspendedThreadUnwindsItWithoutRunningOn)
{
    Probe probe;
    std::uint32_t id = 0;
    NativeThread* thread = createSuspendedThread(runThenSuspend, &probe, id);
    ASSERT_NE(thread, nullptr);
    probe.self = thread;
    resumeThread(*thread);
    while (!probe.aboutToSuspend)
        std::this_thread::yield();
    destroyThread(thread);
    EXPECT_EQ(probe.runs, 1);
    EXPECT_FALSE(probe.passedSuspension);
}

TEST(ThreadLayer, DestroyingANeverResumedThreadNeverRunsIt)
{
    Probe probe;
    std::uint32_t id = 0;
    NativeThread* thread = createSuspendedThread(countRun, &probe, id);
    ASSERT_NE(thread, nullptr);
    destroyThread(thread);
    EXPECT_EQ(probe.runs, 0);
}

TEST(ThreadLayer, TheTestSeamRefusesCreation)
{
    Probe probe;
    std::uint32_t id = 0;
    // The 1 covers a single creation: the next call gets null and the one after it succeeds.
    refuseThreadCreationForTesting(1);
    EXPECT_EQ(createSuspendedThread(countRun, &probe, id), nullptr);
    NativeThread* thread = createSuspendedThread(countRun, &probe, id);
    EXPECT_NE(thread, nullptr);
    destroyThread(thread);
}

} // namespace
} // namespace sim::platform
