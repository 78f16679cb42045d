#pragma once

// Fibers: the thread layer over user-space contexts that all run on the host
// thread that drives them, and the direct hand-over between them.
//
// Each host thread has a scheduler: the fiber that runs now (runningFiber;
// none while the host itself runs), a queue of fibers that are ready to run,
// and a pool of idle stacks. A fiber gets a stack when it is made, and its
// stack goes back to the pool as soon as its body ends, so a model that
// makes a process per customer reuses stacks and maps none in steady state.
// A fiber object can be made in storage of its owner's (ProcessThread keeps
// room for one), so that making a process allocates nothing for it.
//
// The direct hand-over (switchTo) is what the kernel uses: the running fiber
// gives the processor to a named fiber that waits in its last hand-over (or
// has not started), in one context switch, with no ready queue. Everything
// else keeps the thread layer's suspend counts, as on the thread backend:
//   - a fiber that suspends itself parks: it switches to the next ready fiber,
//     or to the host when none is ready, and is made ready again only when a
//     resume brings its count to 0;
//   - a resume made by a fiber only makes its target ready: the target runs
//     when the resumer parks;
//   - a resume made by the host runs the ready fibers until none is left;
//   - a wait made by a fiber (for a target's suspension or end) lets the ready
//     fibers run first, and one made by the host runs them.
// A wait that nothing can ever satisfy (no fiber is ready, and the target
// will never suspend or end) would hang a thread for ever; here the run
// cannot go on and ends with a message and status 70.
//
// Both ways keep one state word per fiber: the suspend count and the flags
// below. A fiber that has handed over directly reads "parked, count 1", as it
// would after a resume of its target and a suspend of itself, so the two
// ways mix freely.

#include "../native_thread.h"
#include "exception_state.h"
#include "machine_context.h"

#include <cstddef>
#include <cstdint>

namespace sim::platform::fibers {

struct Scheduler;

// The state word of a fiber.
namespace fiberState {
inline constexpr std::uint32_t countMask = 0x00ffffffu;
// Waits, outside the ready queue, until its count is 0.
inline constexpr std::uint32_t parked = 1u << 24;
// In the ready queue.
inline constexpr std::uint32_t ready = 1u << 25;
// Its body has begun.
inline constexpr std::uint32_t started = 1u << 26;
// Its body has ended (or will never run).
inline constexpr std::uint32_t ended = 1u << 27;
// Its object is being destroyed: it unwinds when it runs again.
inline constexpr std::uint32_t stopRequested = 1u << 28;
// Made, not yet resumed.
inline constexpr std::uint32_t made = parked | 1u;
// Running, and what a direct hand-over leaves behind (parked, count 1).
inline constexpr std::uint32_t running = started;
inline constexpr std::uint32_t handedOver = started | parked | 1u;
} // namespace fiberState

struct FiberThread final : NativeThread {
    // What a switch leaves alone comes first and what it reads and writes
    // last: a fiber made inside its process (ProcessThread) ends beside the
    // process's own fields that every event reads, so that the two share
    // cache lines.
    // The stack that runs the body; none once the body has ended.
    Stack* stack = nullptr;
    ThreadEntry entry = nullptr;
    void* argument = nullptr;
    FiberThread* nextReady = nullptr;
    // Whom the body's end hands the processor to (finishAndSwitchTo).
    FiberThread* successor = nullptr;
    // The fiber's own storage behind threadSlot.
    void* slot = nullptr;
    ContextRecord context;
    std::uint32_t state = fiberState::made;
    Scheduler* scheduler = nullptr;
    // The runtime's exception state while the fiber does not run.
    ExceptionState exceptions;

    ContextBackend backend() const override { return ContextBackend::fiber; }
    int resume() override;
    int suspend() override;
    int handOver(NativeThread& target) override;
    bool awaitSuspension() override;
    bool isCalling() const override;
    void waitForEnd() override;
    void stop() override;

    std::uint32_t count() const { return state & fiberState::countMask; }
    bool has(std::uint32_t flag) const { return (state & flag) != 0; }

private:
    // stop() up to the fiber's end.
    void endFiber();
};

// The fiber behind a thread handle of the fiber backend.
inline FiberThread& fiberOf(NativeThread* handle) { return static_cast<FiberThread&>(*handle); }

// The fiber that runs on the calling host thread; none while the host runs.
extern thread_local constinit FiberThread* runningFiber;

// Idle stacks of one size, kept for reuse.
struct IdleStacks {
    std::size_t size = 0;
    Stack* first = nullptr;
    std::size_t count = 0;
};

struct Scheduler {
    // Made with constants only: the host's context and the runtime's record
    // are taken when the first fiber is made.
    Scheduler() = default;
#if !defined(__MINGW32__)
    // Run at the end of the host thread (../thread_end_safe.h). MinGW never
    // destroys a per-thread object; releaseWhenUnused stands in for it there.
    ~Scheduler();
#endif
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The host's context and its exception state while a fiber runs, and
    // the thread's own record of the runtime that the running context's
    // state lives in.
    ContextRecord* host = nullptr;
    ExceptionState hostExceptions;
    ExceptionState* threadExceptions = nullptr;
    FiberThread* firstReady = nullptr;
    FiberThread* lastReady = nullptr;
    // The fibers made on this host thread and not yet destroyed.
    std::size_t fibers = 0;
    // The pool, by stack size (a few sizes; a new size displaces the oldest).
    static constexpr std::size_t sizesKept = 4;
    IdleStacks idle[sizesKept];
    std::size_t idleTotal = 0;
    std::size_t nextDisplaced = 0;
    // Fiber numbers handed out from a block taken at once.
    std::uint32_t nextId = 0;
    std::uint32_t idsLeft = 0;

    // Switches from `from` to `to` (none: the host); returns when `from`
    // runs again.
    void switchBetween(FiberThread* from, FiberThread* to)
    {
        ContextRecord& fromRecord = from != nullptr ? from->context : *host;
        ContextRecord& toRecord = to != nullptr ? to->context : *host;
        exchangeExceptionState(*threadExceptions, from != nullptr ? from->exceptions : hostExceptions,
                               to != nullptr ? to->exceptions : hostExceptions);
        runningFiber = to;
        switchContext(fromRecord, toRecord);
    }

    void makeReady(FiberThread& fiber, bool first = false);
    FiberThread* takeReady();
    void removeReady(FiberThread& fiber);
    // Switches from whoever runs now to `next` (a fiber, or the host when none).
    void switchTo(FiberThread* next);
    void runReadyFromHost();
    bool yieldRunning();
    void parkRunning();
    template <class Done>
    void runOthersUntil(Done done, const char* what);

    Stack* takeStack(std::size_t size);
    // Keeps a stack whose worker waits idle; answers false when the pool is full.
    bool keepIdle(Stack& stack);
    void releaseIdle();
    void releaseWhenUnused();
};

inline bool isRunning(const FiberThread& fiber)
{
    return runningFiber == &fiber;
}

// The direct hand-over, made by the running fiber `self` to `next`: one
// context switch when `next` waits in a hand-over of its own (or has not
// started) on the same host; otherwise the thread layer's hand-over (a resume
// of `next`, then a suspend of `self`). Returns when `self` is let run again;
// throws StopRequest when its object is being destroyed.
inline void switchTo(FiberThread& self, FiberThread& next)
{
    if (isRunning(self) && self.state == fiberState::running &&
        (next.state & ~fiberState::started) == fiberState::made && next.scheduler == self.scheduler) {
        self.state = fiberState::handedOver;
        next.state &= fiberState::started;
        self.scheduler->switchBetween(&self, &next);
        if (self.has(fiberState::stopRequested))
            throw StopRequest{};
        return;
    }
    self.handOver(next);
}

// The end of the body of the running fiber `self`: `next` runs as soon as the
// body has returned, in one switch when it waits in a hand-over of its own;
// otherwise it is resumed.
inline void finishAndSwitchTo(FiberThread& self, FiberThread& next)
{
    self.successor = &next;
}

// The room that ProcessThread keeps for a fiber object.
inline constexpr std::size_t fiberStorageSize = sizeof(FiberThread);

} // namespace sim::platform::fibers
