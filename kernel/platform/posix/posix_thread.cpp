// POSIX threads with the Windows suspend-count behaviour.
//
// A thread cannot be stopped from outside on POSIX, so a suspension is always
// the thread's own: it raises its count and waits on a condition variable until
// a resume brings the count back to 0. A resume that finds the thread still
// running waits on a second condition until the thread has suspended itself,
// instead of sleeping and trying again. A suspend of another thread only raises
// its count (the kernel suspends nothing but the calling thread).

#include "../thread_layer.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace sim::platform {

struct NativeThread {
    std::mutex mutex;
    // Signalled when the count reaches 0 or a stop is requested: the thread waits here.
    std::condition_variable released;
    // Signalled when the thread suspends itself or ends: resumers wait here.
    std::condition_variable suspended;
    int count = 1;
    bool stopRequested = false;
    bool ended = false;
    ThreadEntry entry = nullptr;
    void* argument = nullptr;
};

namespace {

thread_local NativeThread* callingThread = nullptr;
std::atomic<std::uint32_t> lastThreadId{0};

void waitUntilReleased(NativeThread& thread, std::unique_lock<std::mutex>& lock)
{
    thread.released.wait(lock, [&] { return thread.count == 0 || thread.stopRequested; });
}

void* threadMain(void* argument)
{
    auto& thread = *static_cast<NativeThread*>(argument);
    callingThread = &thread;
    bool stopped;
    {
        std::unique_lock lock(thread.mutex);
        waitUntilReleased(thread, lock);
        stopped = thread.stopRequested;
    }
    if (!stopped) {
        try {
            thread.entry(thread.argument);
        } catch (const StopRequest&) {
            // The object is being destroyed; the thread just ends.
        }
    }
    std::lock_guard lock(thread.mutex);
    thread.ended = true;
    thread.suspended.notify_all();
    // Nothing of the thread's object is touched after the lock is released:
    // the destroyer may free it as soon as it can take the lock.
    return nullptr;
}

} // namespace

NativeThread* createSuspendedThread(ThreadEntry entry, void* argument, std::uint32_t& threadId)
{
    if (consumeCreationRefusal())
        return nullptr;
    auto* thread = new NativeThread;
    thread->entry = entry;
    thread->argument = argument;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Detached: the end of a thread is observed through `ended`, so threads
    // whose objects live on after their body has finished need no join.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t id;
    int failed = pthread_create(&id, &attributes, threadMain, thread);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        delete thread;
        return nullptr;
    }
    threadId = ++lastThreadId;
    return thread;
}

int resumeThread(NativeThread& thread)
{
    std::lock_guard lock(thread.mutex);
    if (thread.ended)
        return 0;
    int previous = thread.count;
    if (previous > 0 && --thread.count == 0)
        thread.released.notify_one();
    return previous;
}

int suspendThread(NativeThread& thread)
{
    std::unique_lock lock(thread.mutex);
    int previous = thread.count++;
    thread.suspended.notify_all();
    if (callingThread == &thread) {
        waitUntilReleased(thread, lock);
        if (thread.stopRequested)
            throw StopRequest{};
    }
    return previous;
}

bool awaitSuspension(NativeThread& thread)
{
    std::unique_lock lock(thread.mutex);
    thread.suspended.wait(lock, [&] { return thread.count > 0 || thread.ended; });
    return !thread.ended;
}

bool isCallingThread(const NativeThread& thread)
{
    return callingThread == &thread;
}

void waitForEnd(NativeThread& thread)
{
    std::unique_lock lock(thread.mutex);
    thread.suspended.wait(lock, [&] { return thread.ended; });
}

void destroyThread(NativeThread* thread)
{
    if (thread == nullptr)
        return;
    {
        std::unique_lock lock(thread->mutex);
        thread->stopRequested = true;
        thread->released.notify_all();
        thread->suspended.wait(lock, [&] { return thread->ended; });
    }
    delete thread;
}

} // namespace sim::platform
