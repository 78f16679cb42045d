// Fibers: the thread layer's suspend counts over user-space contexts that all
// run on the host thread that drives them.
//
// Each host thread has a scheduler: the fiber that runs now (or none: the
// host itself runs), a queue of fibers that are ready to run, and a pool of
// idle workers. A worker is a machine context with its stack, running a loop
// that runs one fiber's body after another; a fiber gets a worker when it is
// created, and its worker goes back to the pool as soon as the body ends, so
// a model that creates a process per customer reuses stacks and allocates
// none in steady state.
//
// The suspend count behaves as on the thread backend:
//   - a fiber that suspends itself parks: it switches to the next ready fiber,
//     or to the host when none is ready, and is made ready again only when a
//     resume brings its count to 0;
//   - a resume made by a fiber only makes its target ready: the target runs
//     when the resumer parks (the hand-over is then one direct switch);
//   - a resume made by the host runs the ready fibers until none is left;
//   - a wait made by a fiber (for a target's suspension or end) lets the ready
//     fibers run first, and one made by the host runs them.
// A wait that nothing can ever satisfy (no fiber is ready, and the target
// will never suspend or end) would hang a thread for ever; here the run
// cannot go on and ends with a message and status 70.

#include "../backends.h"
#include "../native_thread.h"
#include "../../fatal_error.h"
#include "exception_state.h"
#include "machine_context.h"

#include <atomic>
#include <cstddef>

namespace sim::platform {

namespace fibers {

struct Worker;

struct FiberThread final : NativeThread {
    ThreadEntry entry = nullptr;
    void* argument = nullptr;
    // The worker that runs the body; none once the body has ended.
    Worker* worker = nullptr;
    int count = 1;
    // Waiting, outside the ready queue, until the count is 0.
    bool parked = true;
    bool started = false;
    bool ended = false;
    bool stopRequested = false;
    bool ready = false;
    FiberThread* nextReady = nullptr;
    // The fiber's own storage behind threadSlot.
    void* slot = nullptr;
    // The runtime's exception state while the fiber does not run.
    ExceptionState exceptions;

    Backend backend() const override { return Backend::fiber; }
    int resume() override;
    int suspend() override;
    int handOver(NativeThread& target) override;
    bool awaitSuspension() override;
    bool isCalling() const override;
    void waitForEnd() override;
    void stop() override;

private:
    // stop() up to the fiber's end.
    void endFiber();
};

struct Worker {
    MachineContext* context = nullptr;
    // The stack size asked for, by which idle workers are reused.
    std::size_t stackSize = 0;
    FiberThread* job = nullptr;
    Worker* nextIdle = nullptr;
};

namespace {

// Idle workers kept for reuse; more are deleted when their body ends.
constexpr std::size_t idleWorkersKept = 1024;

std::atomic<std::uint32_t> lastFiberId{0};

void workerLoop(void* argument);

struct Scheduler {
    FiberThread* running = nullptr;
    FiberThread* firstReady = nullptr;
    FiberThread* lastReady = nullptr;
    Worker* idle = nullptr;
    std::size_t idleCount = 0;
    // The fibers made on this host thread and not yet destroyed.
    std::size_t fibers = 0;
    // The host's exception state while a fiber runs, and the thread's own
    // record that the running context's state lives in.
    ExceptionState hostExceptions;
    ExceptionState* threadExceptions = threadExceptionState();

#if defined(__MINGW32__)
    // No destructor: a thread_local object with one is unsafe at the end of
    // a MinGW thread (../thread_end_safe.h). Instead the host lets the idle
    // workers and its own context go as soon as it has no fiber left, which
    // on MinGW costs the reuse of stacks from one run to the next.
    void releaseWhenUnused()
    {
        if (fibers != 0 || running != nullptr || firstReady != nullptr)
            return;
        releaseIdle();
        releaseHostContext();
    }
#else
    ~Scheduler()
    {
        // exit() called from a body runs this on that body's stack: leave
        // everything to the end of the process then.
        if (running != nullptr)
            return;
        releaseIdle();
        releaseHostContext();
    }

    void releaseWhenUnused() {}
#endif

    void releaseIdle()
    {
        while (idle != nullptr) {
            Worker* worker = idle;
            idle = worker->nextIdle;
            deleteContext(worker->context);
            delete worker;
        }
        idleCount = 0;
    }

    MachineContext& contextOf(FiberThread* fiber) { return fiber == nullptr ? hostContext() : *fiber->worker->context; }
    ExceptionState& exceptionsOf(FiberThread* fiber) { return fiber == nullptr ? hostExceptions : fiber->exceptions; }

    void makeReady(FiberThread& fiber, bool first = false)
    {
        fiber.ready = true;
        fiber.nextReady = nullptr;
        if (firstReady == nullptr) {
            firstReady = lastReady = &fiber;
        } else if (first) {
            fiber.nextReady = firstReady;
            firstReady = &fiber;
        } else {
            lastReady->nextReady = &fiber;
            lastReady = &fiber;
        }
    }

    FiberThread* takeReady()
    {
        FiberThread* fiber = firstReady;
        if (fiber == nullptr)
            return nullptr;
        firstReady = fiber->nextReady;
        if (firstReady == nullptr)
            lastReady = nullptr;
        fiber->ready = false;
        fiber->nextReady = nullptr;
        return fiber;
    }

    void removeReady(FiberThread& fiber)
    {
        FiberThread* before = nullptr;
        for (FiberThread* at = firstReady; at != nullptr; before = at, at = at->nextReady) {
            if (at != &fiber)
                continue;
            (before == nullptr ? firstReady : before->nextReady) = at->nextReady;
            if (lastReady == at)
                lastReady = before;
            break;
        }
        fiber.ready = false;
        fiber.nextReady = nullptr;
    }

    // Switches from whoever runs now to `next` (a fiber, or the host when
    // none); returns when the caller runs again.
    void switchTo(FiberThread* next)
    {
        FiberThread* from = running;
        if (from == next)
            return;
        MachineContext& fromContext = contextOf(from);
        running = next;
        exchangeExceptionState(*threadExceptions, exceptionsOf(from), exceptionsOf(next));
        switchContext(fromContext, contextOf(next));
    }

    // The host runs the ready fibers until none is left.
    void runReadyFromHost()
    {
        while (FiberThread* next = takeReady())
            switchTo(next);
    }

    // The running fiber lets the ready ones run and comes back after them.
    // Answers false, having done nothing, when none is ready.
    bool yieldRunning()
    {
        if (firstReady == nullptr)
            return false;
        FiberThread* self = running;
        makeReady(*self);
        switchTo(takeReady());
        return true;
    }

    // Lets others run while `done` does not hold: the host runs the ready
    // fibers, a fiber yields to them.
    template <class Done>
    void runOthersUntil(Done done, const char* what)
    {
        while (!done()) {
            if (firstReady == nullptr)
                detail::fatalError(what);
            if (running == nullptr)
                runReadyFromHost();
            else
                yieldRunning();
        }
    }

    // The running fiber parks until it is made ready again.
    void parkRunning()
    {
        FiberThread* self = running;
        self->parked = true;
        switchTo(takeReady());
        if (self->stopRequested)
            throw StopRequest{};
    }

    Worker* takeWorker(std::size_t stackSize)
    {
        if (idle != nullptr && idle->stackSize == stackSize) {
            Worker* worker = idle;
            idle = worker->nextIdle;
            --idleCount;
            worker->nextIdle = nullptr;
            return worker;
        }
        auto* worker = new Worker;
        worker->stackSize = stackSize;
        worker->context = createContext(stackSize, workerLoop, worker);
        if (worker->context == nullptr) {
            delete worker;
            return nullptr;
        }
        return worker;
    }

    // Keeps a worker whose body has not started (or has ended) for reuse.
    // Answers false when the pool is full.
    bool keepIdle(Worker& worker)
    {
        if (idle != nullptr && idle->stackSize != worker.stackSize)
            releaseIdle();
        if (idleCount >= idleWorkersKept)
            return false;
        worker.job = nullptr;
        worker.nextIdle = idle;
        idle = &worker;
        ++idleCount;
        return true;
    }
};

thread_local Scheduler scheduler;

const char* const nothingCanRun = "a process waits for another that no process can let run any more "
                                  "(every fiber of the simulation is suspended); no process can run";

void workerLoop(void* argument)
{
    auto& worker = *static_cast<Worker*>(argument);
    for (;;) {
        FiberThread& fiber = *worker.job;
        fiber.started = true;
        if (!fiber.stopRequested) {
            try {
                fiber.entry(fiber.argument);
            } catch (const StopRequest&) {
                // The object is being destroyed; the body just ends.
            }
        }
        fiber.ended = true;
        fiber.worker = nullptr;

        // The worker stays the running context until the switch below; the
        // fiber object may be deleted as soon as another context runs.
        Scheduler& self = scheduler;
        FiberThread* next = self.takeReady();
        MachineContext& to = self.contextOf(next);
        self.running = next;
        // The ended body's exception state ended with it.
        *self.threadExceptions = self.exceptionsOf(next);
        if (self.keepIdle(worker)) {
            switchContext(*worker.context, to);
            continue; // given a new job
        }
        MachineContext* context = worker.context;
        delete &worker;
        switchAndRetire(*context, to);
    }
}

} // namespace

int FiberThread::resume()
{
    if (ended || count == 0)
        return 0;
    int before = count--;
    if (count == 0 && parked) {
        parked = false;
        scheduler.makeReady(*this);
        if (scheduler.running == nullptr)
            scheduler.runReadyFromHost();
    }
    return before;
}

int FiberThread::suspend()
{
    int before = count++;
    if (scheduler.running == this) {
        if (stopRequested)
            throw StopRequest{};
        scheduler.parkRunning();
    }
    return before;
}

int FiberThread::handOver(NativeThread& target)
{
    // Counted as suspended before the target is made ready, as on the thread
    // backend; the park is then one switch to the target.
    int before = count++;
    resumeUntilSuspended(target);
    if (stopRequested)
        throw StopRequest{};
    if (count > 0)
        scheduler.parkRunning();
    return before;
}

bool FiberThread::awaitSuspension()
{
    scheduler.runOthersUntil([this] { return ended || count > 0; }, nothingCanRun);
    return !ended;
}

bool FiberThread::isCalling() const
{
    return scheduler.running == this;
}

void FiberThread::waitForEnd()
{
    scheduler.runOthersUntil([this] { return ended; }, nothingCanRun);
}

void FiberThread::stop()
{
    endFiber();
    --scheduler.fibers;
    scheduler.releaseWhenUnused();
}

void FiberThread::endFiber()
{
    if (ended)
        return;
    if (!started) {
        // Never run: nothing to unwind; the worker goes back unused.
        if (ready)
            scheduler.removeReady(*this);
        Worker* unused = worker;
        worker = nullptr;
        ended = true;
        if (!scheduler.keepIdle(*unused)) {
            deleteContext(unused->context);
            delete unused;
        }
        return;
    }
    // Woken with a stop request, it unwinds out of its suspension (or at its
    // next one, if it is ready to run).
    stopRequested = true;
    if (parked) {
        parked = false;
        scheduler.makeReady(*this, true);
    }
    scheduler.runOthersUntil([this] { return ended; }, nothingCanRun);
}

} // namespace fibers

void** runningFiberSlot()
{
    fibers::FiberThread* running = fibers::scheduler.running;
    return running == nullptr ? nullptr : &running->slot;
}

bool runReadyFibersWhile(std::atomic<std::uint32_t>& word, std::uint32_t value)
{
    fibers::Scheduler& scheduler = fibers::scheduler;
    bool ran = false;
    while (word.load(std::memory_order_acquire) == value && scheduler.firstReady != nullptr) {
        if (scheduler.running == nullptr)
            scheduler.runReadyFromHost();
        else
            scheduler.yieldRunning();
        ran = true;
    }
    return ran;
}

NativeThread* createFiber(ThreadEntry entry, void* argument, std::uint32_t& threadId, const ThreadSettings& settings)
{
    std::size_t stackSize = settings.stackSize == 0 ? fibers::defaultStackSize() : settings.stackSize;
    if (stackSize < fibers::minimumStackSize())
        stackSize = fibers::minimumStackSize();
    fibers::hostContext();
    fibers::Worker* worker = fibers::scheduler.takeWorker(stackSize);
    if (worker == nullptr)
        return nullptr;
    auto* fiber = new fibers::FiberThread;
    fiber->entry = entry;
    fiber->argument = argument;
    fiber->worker = worker;
    worker->job = fiber;
    threadId = ++fibers::lastFiberId;
    ++fibers::scheduler.fibers;
    return fiber;
}

} // namespace sim::platform
