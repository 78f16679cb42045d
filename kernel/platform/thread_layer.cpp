// The layer's operations, each passed to the backend that made the thread.

#include "backends.h"
#include "native_thread.h"

namespace sim::platform {

NativeThread* createSuspendedThread(ThreadEntry entry, void* argument, std::uint32_t& threadId,
                                    const ThreadSettings& settings, void* storage)
{
    // Asked before a backend is chosen, so a test's refusal hits fibers and system threads alike,
    // with nothing allocated yet.
    if (consumeCreationRefusal())
        return nullptr;
    if (settings.backend == ContextBackend::fiber)
        return createFiber(entry, argument, threadId, settings, storage);
    return createSystemThread(entry, argument, threadId, settings);
}

int resumeThread(NativeThread& thread)
{
    return thread.resume();
}

int suspendThread(NativeThread& thread)
{
    return thread.suspend();
}

int handOver(NativeThread& target, NativeThread& self)
{
    if (target.backend() != self.backend()) {
        // Threads of two backends in one run: no direct switch between them.
        resumeUntilSuspended(target);
        // Suspending first would block here with the target never resumed, since a thread's
        // suspend() of itself returns only once its count is back at 0.
        return self.suspend();
    }
    return self.handOver(target);
}

bool awaitSuspension(NativeThread& thread)
{
    return thread.awaitSuspension();
}

bool isCallingThread(const NativeThread& thread)
{
    return thread.isCalling();
}

void waitForEnd(NativeThread& thread)
{
    thread.waitForEnd();
}

void*& threadSlot()
{
    if (void** slot = runningFiberSlot())
        return *slot;
    thread_local void* slot = nullptr;
    return slot;
}

void destroyThread(NativeThread* thread)
{
    if (thread == nullptr)
        return;
    // The thread uses its object until it ends, so stop() must see that end before the memory
    // goes.
    thread->stop();
    // Storage handed in by the creator did not come from new, so only the destructor may run on
    // it.
    if (thread->madeInPlace)
        thread->~NativeThread();
    else
        delete thread;
}

} // namespace sim::platform
