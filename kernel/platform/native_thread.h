#pragma once

// The object behind a thread-layer handle: each backend derives its own and
// answers the layer's operations for it (thread_layer.h says what each does).

#include "thread_layer.h"

namespace sim::platform {

struct NativeThread {
    NativeThread() = default;
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;
    virtual ~NativeThread() = default;

    virtual ContextBackend backend() const = 0;
    virtual int resume() = 0;
    virtual int suspend() = 0;
    // The hand-over from this object's thread (the caller) to target, which
    // belongs to the same backend.
    virtual int handOver(NativeThread& target) = 0;
    virtual bool awaitSuspension() = 0;
    virtual bool isCalling() const = 0;
    virtual void waitForEnd() = 0;
    // Ends the thread as destroyThread does; the caller deletes the object.
    virtual void stop() = 0;

    // Made in storage given by the creator (createSuspendedThread), which
    // destroyThread then leaves to it.
    bool madeInPlace = false;
};

} // namespace sim::platform
