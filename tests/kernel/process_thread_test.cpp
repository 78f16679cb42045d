// ProcessThread: start, resume until the target has really suspended, and
// ending a thread with its object.

#include <simulation/process_thread.h>

#include "backend_skip.h"
#include "platform/thread_layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace sim {
namespace {

// A body that records how far it got, with a local whose destructor shows
// that a stopped thread unwinds.
class RecordingThread : public ProcessThread {
public:
    std::atomic<int> started{0};
    std::atomic<bool> aboutToSuspend{false};
    std::atomic<bool> continued{false};
    std::atomic<bool> localDestroyed{false};
    std::atomic<bool> go{true};

    ~RecordingThread() override { endThread(); }
    void stop() { endThread(); }

protected:
    void run() override
    {
        struct Local {
            std::atomic<bool>& flag;
            ~Local() { flag = true; }
        } local{localDestroyed};
        started++;
        while (!go)
            std::this_thread::yield();
        aboutToSuspend = true;
        suspend();
        continued = true;
    }
};

TEST(ProcessThread, WithoutStartThereIsNoThread)
{
    RecordingThread thread;
    EXPECT_FALSE(thread.hasThread());
    EXPECT_EQ(thread.threadId(), 0u);
    EXPECT_EQ(thread.resume(), 0);
    EXPECT_EQ(thread.suspend(), 0);
    EXPECT_EQ(thread.started, 0);
}

TEST(ProcessThread, TheBodyBeginsAtTheFirstResume)
{
    RecordingThread thread;
    thread.start();
    ASSERT_TRUE(thread.hasThread());
    EXPECT_NE(thread.threadId(), 0u);
    EXPECT_EQ(thread.started, 0);
    EXPECT_EQ(thread.resume(), 1);
    // The body runs until it suspends itself; a resume then lets it finish.
    EXPECT_EQ(thread.resume(), 1);
    thread.waitForEnd();
    EXPECT_EQ(thread.started, 1);
    EXPECT_TRUE(thread.continued);
}

TEST(ProcessThread, ResumeOfARunningThreadWaitsUntilItHasSuspendedItself)
{
    SIMULATION_SKIP_ON_FIBERS("a fiber runs only on its host thread, never beside another thread's resume");
    RecordingThread thread;
    thread.go = false;
    thread.start();
    ASSERT_EQ(thread.resume(), 1);
    while (thread.started == 0)
        std::this_thread::yield();

    // The thread is running. A resume now must not be lost: it may return
    // only after the thread has suspended itself.
    std::atomic<bool> suspendedBeforeReturn{false};
    std::atomic<int> answer{-1};
    std::thread resumer([&] {
        answer = thread.resume();
        suspendedBeforeReturn = thread.aboutToSuspend.load();
    });
    // Give the resumer time to find the thread running (this is not measured).
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    thread.go = true;
    resumer.join();
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(suspendedBeforeReturn);
    thread.waitForEnd();
    EXPECT_TRUE(thread.continued);
}

TEST(ProcessThread, ACountOfTwoNeedsTwoSystemResumes)
{
    RecordingThread thread;
    thread.start();
    EXPECT_EQ(thread.suspend(), 1); // the count becomes 2
    EXPECT_EQ(thread.resume(), 1);  // 2 -> 1, then 1 -> 0
    ASSERT_EQ(thread.resume(), 1);  // the body's own suspension
    thread.waitForEnd();
    EXPECT_EQ(thread.started, 1);
}

TEST(ProcessThread, AStoppedBodyUnwindsItsLocalsAndNeverContinues)
{
    RecordingThread thread;
    thread.start();
    thread.resume();
    while (!thread.aboutToSuspend)
        std::this_thread::yield();
    // The thread suspends itself right after the flag; the layer's wait makes
    // sure of it before the stop.
    thread.stop();
    EXPECT_FALSE(thread.hasThread());
    EXPECT_TRUE(thread.localDestroyed);
    EXPECT_FALSE(thread.continued);
}

TEST(ProcessThread, ARefusedThreadLeavesNoThread)
{
    RecordingThread thread;
    platform::refuseThreadCreationForTesting(1);
    thread.start();
    EXPECT_FALSE(thread.hasThread());
    EXPECT_EQ(thread.resume(), 0);
    EXPECT_EQ(thread.suspend(), 0);
}

} // namespace
} // namespace sim
