// Fibers: the thread layer's operations over the scheduler of each host
// thread (fiber_thread.h says how they behave).

#include "fiber_thread.h"

#include "../backends.h"
#include "../../fatal_error.h"
#include "../thread_end_safe.h"

#include <atomic>
#include <new>

namespace sim::platform {

namespace fibers {

thread_local constinit FiberThread* runningFiber = nullptr;

namespace {

// Idle stacks kept for reuse, over all sizes; more are deleted when their
// body ends.
constexpr std::size_t idleStacksKept = 1024;
// Fiber numbers are taken from the program-wide count this many at a time.
constexpr std::uint32_t idBlock = 256;

std::atomic<std::uint32_t> lastFiberId{0};

// Destroyed with its thread without the runtime's list of thread_local
// destructors (../thread_end_safe.h); on the thread backend a host thread's
// wait for the end of its run makes one too, to run the fibers it has (none).
thread_local ThreadEndSafe<Scheduler> schedulerStorage;

Scheduler& schedulerOfThisThread()
{
    return schedulerStorage.get();
}

const char* const nothingCanRun = "a process waits for another that no process can let run any more "
                                  "(every fiber of the simulation is suspended); no process can run";

} // namespace

#if !defined(__MINGW32__)
Scheduler::~Scheduler()
{
    // Run when its host thread ends. A fiber still running then (its body
    // ended the thread) keeps everything to the end of the process.
    if (runningFiber != nullptr)
        return;
    releaseIdle();
    if (host != nullptr)
        releaseHost();
}
#endif

// On MinGW a thread_local object's destructor is unsafe at the end of a
// thread (../thread_end_safe.h): the scheduler lets its idle stacks and its
// context go as soon as it has no fiber left instead, which there costs the
// reuse of stacks from one run to the next.
void Scheduler::releaseWhenUnused()
{
#if defined(__MINGW32__)
    if (fibers != 0 || runningFiber != nullptr || firstReady != nullptr)
        return;
    releaseIdle();
    if (host != nullptr) {
        releaseHost();
        host = nullptr;
    }
#endif
}

void Scheduler::releaseIdle()
{
    for (IdleStacks& stacks : idle) {
        while (stacks.first != nullptr) {
            Stack* stack = stacks.first;
            stacks.first = stack->nextIdle;
            deleteStack(stack);
        }
        stacks.count = 0;
    }
    idleTotal = 0;
}

void Scheduler::makeReady(FiberThread& fiber, bool first)
{
    fiber.state |= fiberState::ready;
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

FiberThread* Scheduler::takeReady()
{
    FiberThread* fiber = firstReady;
    if (fiber == nullptr)
        return nullptr;
    firstReady = fiber->nextReady;
    if (firstReady == nullptr)
        lastReady = nullptr;
    fiber->state &= ~fiberState::ready;
    fiber->nextReady = nullptr;
    return fiber;
}

void Scheduler::removeReady(FiberThread& fiber)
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
    fiber.state &= ~fiberState::ready;
    fiber.nextReady = nullptr;
}

void Scheduler::switchTo(FiberThread* next)
{
    FiberThread* from = runningFiber;
    if (from == next)
        return;
    switchBetween(from, next);
}

// The host runs the ready fibers until none is left.
void Scheduler::runReadyFromHost()
{
    while (FiberThread* next = takeReady())
        switchTo(next);
}

// The running fiber lets the ready ones run and comes back after them.
// Answers false, having done nothing, when none is ready.
bool Scheduler::yieldRunning()
{
    if (firstReady == nullptr)
        return false;
    makeReady(*runningFiber);
    switchTo(takeReady());
    return true;
}

// Lets others run while `done` does not hold: the host runs the ready
// fibers, a fiber yields to them.
template <class Done>
void Scheduler::runOthersUntil(Done done, const char* what)
{
    while (!done()) {
        if (firstReady == nullptr)
            detail::fatalError(what);
        if (runningFiber == nullptr)
            runReadyFromHost();
        else
            yieldRunning();
    }
}

// The running fiber parks until it is made ready again.
void Scheduler::parkRunning()
{
    FiberThread* self = runningFiber;
    self->state |= fiberState::parked;
    switchTo(takeReady());
    if (self->has(fiberState::stopRequested))
        throw StopRequest{};
}

Stack* Scheduler::takeStack(std::size_t size)
{
    for (IdleStacks& stacks : idle) {
        if (stacks.size != size || stacks.first == nullptr)
            continue;
        Stack* stack = stacks.first;
        stacks.first = stack->nextIdle;
        --stacks.count;
        --idleTotal;
        stack->nextIdle = nullptr;
        return stack;
    }
    return createStack(size);
}

bool Scheduler::keepIdle(Stack& stack)
{
    if (idleTotal >= idleStacksKept)
        return false;
    IdleStacks* place = nullptr;
    for (IdleStacks& stacks : idle) {
        if (stacks.size == stack.asked && stacks.count > 0) {
            place = &stacks;
            break;
        }
        if (place == nullptr && stacks.count == 0)
            place = &stacks;
    }
    if (place == nullptr) {
        // A new size while every place holds another: the oldest place goes.
        place = &idle[nextDisplaced];
        nextDisplaced = (nextDisplaced + 1) % sizesKept;
        while (place->first != nullptr) {
            Stack* old = place->first;
            place->first = old->nextIdle;
            deleteStack(old);
        }
        idleTotal -= place->count;
        place->count = 0;
    }
    place->size = stack.asked;
    stack.job = nullptr;
    stack.nextIdle = place->first;
    place->first = &stack;
    ++place->count;
    ++idleTotal;
    return true;
}

void runWorker(Stack& stack)
{
    for (;;) {
        FiberThread& fiber = *stack.job;
        Scheduler& self = *fiber.scheduler;
        fiber.state |= fiberState::started;
        if (!fiber.has(fiberState::stopRequested)) {
            try {
                fiber.entry(fiber.argument);
            } catch (const StopRequest&) {
                // The object is being destroyed; the body just ends.
            }
        }
        checkLeftStack(stack);
        fiber.state |= fiberState::ended;
        fiber.stack = nullptr;

        // The successor the body named runs next: directly when it waits in
        // a hand-over of its own, else once resumed. Without one, the next
        // ready fiber (or the host).
        FiberThread* next = fiber.successor;
        fiber.successor = nullptr;
        if (next != nullptr) {
            if ((next->state & ~fiberState::started) == fiberState::made && next->scheduler == &self) {
                next->state &= fiberState::started;
            } else {
                next->resume();
                next = self.takeReady();
            }
        } else {
            next = self.takeReady();
        }

        // The worker stays the running context until the switch below; the
        // fiber object may be destroyed as soon as another context runs. The
        // ended body's exception state ended with it.
        ContextRecord& to = next != nullptr ? next->context : *self.host;
        *self.threadExceptions = next != nullptr ? next->exceptions : self.hostExceptions;
        runningFiber = next;
        if (self.keepIdle(stack)) {
            switchContext(stack.idle, to);
            continue; // given a new job
        }
        switchAndRetire(stack, to);
    }
}

int FiberThread::resume()
{
    if (has(fiberState::ended) || count() == 0)
        return 0;
    int before = static_cast<int>(count());
    --state;
    if (count() == 0 && has(fiberState::parked)) {
        state &= ~fiberState::parked;
        scheduler->makeReady(*this);
        if (runningFiber == nullptr)
            scheduler->runReadyFromHost();
    }
    return before;
}

int FiberThread::suspend()
{
    int before = static_cast<int>(count());
    ++state;
    if (isRunning(*this)) {
        if (has(fiberState::stopRequested))
            throw StopRequest{};
        scheduler->parkRunning();
    }
    return before;
}

int FiberThread::handOver(NativeThread& target)
{
    // Counted as suspended before the target is made ready, as on the thread
    // backend; the park is then one switch to the target.
    int before = static_cast<int>(count());
    ++state;
    resumeUntilSuspended(target);
    if (has(fiberState::stopRequested))
        throw StopRequest{};
    if (count() > 0)
        scheduler->parkRunning();
    return before;
}

bool FiberThread::awaitSuspension()
{
    scheduler->runOthersUntil([this] { return has(fiberState::ended) || count() > 0; }, nothingCanRun);
    return !has(fiberState::ended);
}

bool FiberThread::isCalling() const
{
    return isRunning(*this);
}

void FiberThread::waitForEnd()
{
    scheduler->runOthersUntil([this] { return has(fiberState::ended); }, nothingCanRun);
}

void FiberThread::stop()
{
    endFiber();
    --scheduler->fibers;
    scheduler->releaseWhenUnused();
}

void FiberThread::endFiber()
{
    if (has(fiberState::ended))
        return;
    if (!has(fiberState::started)) {
        // Never run: nothing to unwind; the stack goes back unused.
        if (has(fiberState::ready))
            scheduler->removeReady(*this);
        Stack* unused = stack;
        stack = nullptr;
        state |= fiberState::ended;
        if (!scheduler->keepIdle(*unused))
            deleteStack(unused);
        return;
    }
    // Woken with a stop request, it unwinds out of its suspension (or at its
    // next one, if it is ready to run).
    state |= fiberState::stopRequested;
    if (has(fiberState::parked)) {
        state &= ~fiberState::parked;
        scheduler->makeReady(*this, true);
    }
    scheduler->runOthersUntil([this] { return has(fiberState::ended); }, nothingCanRun);
}

} // namespace fibers

void** runningFiberSlot()
{
    fibers::FiberThread* running = fibers::runningFiber;
    return running == nullptr ? nullptr : &running->slot;
}

bool runReadyFibersWhile(std::atomic<std::uint32_t>& word, std::uint32_t value)
{
    fibers::Scheduler& scheduler = fibers::schedulerOfThisThread();
    bool ran = false;
    while (word.load(std::memory_order_acquire) == value && scheduler.firstReady != nullptr) {
        if (fibers::runningFiber == nullptr)
            scheduler.runReadyFromHost();
        else
            scheduler.yieldRunning();
        ran = true;
    }
    return ran;
}

void runFibersWhile(std::atomic<std::uint32_t>& word, std::uint32_t value, const char* nothingCanRun)
{
    fibers::Scheduler& scheduler = fibers::schedulerOfThisThread();
    while (word.load(std::memory_order_acquire) == value) {
        if (scheduler.firstReady == nullptr)
            detail::fatalError(nothingCanRun);
        if (fibers::runningFiber == nullptr)
            scheduler.runReadyFromHost();
        else
            scheduler.yieldRunning();
    }
}

void checkFiberStacks()
{
    fibers::checkStacksOfThisThread();
}

NativeThread* createFiber(ThreadEntry entry, void* argument, std::uint32_t& threadId, const ThreadSettings& settings,
                          void* storage)
{
    std::size_t stackSize = settings.stackSize == 0 ? fibers::defaultStackSize() : settings.stackSize;
    if (stackSize < fibers::minimumStackSize())
        stackSize = fibers::minimumStackSize();
    fibers::Scheduler& scheduler = fibers::schedulerOfThisThread();
    if (scheduler.host == nullptr) {
        scheduler.host = &fibers::hostRecord();
        scheduler.threadExceptions = fibers::threadExceptionState();
    }
    fibers::Stack* stack = scheduler.takeStack(stackSize);
    if (stack == nullptr)
        return nullptr;
    fibers::FiberThread* fiber = storage != nullptr ? ::new (storage) fibers::FiberThread : new fibers::FiberThread;
    fiber->madeInPlace = storage != nullptr;
    fiber->entry = entry;
    fiber->argument = argument;
    fiber->scheduler = &scheduler;
    fiber->stack = stack;
    fiber->context = stack->idle;
    stack->job = fiber;
    if (scheduler.idsLeft == 0) {
        scheduler.nextId = fibers::lastFiberId.fetch_add(fibers::idBlock, std::memory_order_relaxed) + 1;
        scheduler.idsLeft = fibers::idBlock;
    }
    threadId = scheduler.nextId++;
    --scheduler.idsLeft;
    ++scheduler.fibers;
    return fiber;
}

} // namespace sim::platform
