// A run driven by the thread that made it, an event at a time. The run's
// processes pause at each hand-over to an event later than the driver's
// limit (observer.cpp): the pausing process gives the processor to nobody,
// wakes the driver through the observer's pause word and suspends itself;
// the driver resumes whichever process is current when it goes on.

#include <simulation/stepped_run.h>
#include <simulation/sequencing_set.h>

#include "context.h"
#include "fatal_error.h"
#include "kernel_access.h"
#include "observer.h"
#include "platform/thread_layer.h"

#include <limits>
#include <thread>

namespace sim {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

SteppedRun::SteppedRun(Simulation::MainProgram mainProgram, const Settings& settings)
    : block_(std::make_unique<Simulation>(0, std::move(mainProgram), settings))
{
    if (!block_->hasThread())
        detail::fatalError("the system refused to create the main block's thread");
    context_ = detail::KernelAccess::contextOf(*block_);
    detail::Observer& observer = detail::observerOf(*context_);
    observer.driven = true;
    observer.eventTime = 0;
    detail::refreshObserver(*context_);
}

SteppedRun::~SteppedRun()
{
    // Another thread (a process body's included) would leave the thread that
    // made the run bound to a simulation that is gone.
    if (context_->hostThread != std::this_thread::get_id() || (context_->runner != nullptr && !over()))
        detail::fatalError("a SteppedRun was destroyed by a thread other than the one that made it, or during "
                           "one of its events; destroy it where it was made, between events");
}

bool SteppedRun::mayDrive() const
{
    // Between events nobody holds the processor, and the thread that made
    // the run acts for it; during one, the process that runs holds it (on
    // fibers its body runs on that same thread).
    // Once the run is over nobody touches it any more.
    return context_->hostThread == std::this_thread::get_id() && detail::boundContext() == context_ &&
        (context_->runner == nullptr || context_->runIsOver());
}

SteppedRun::State SteppedRun::state() const
{
    switch (context_->runEnd()) {
    case detail::RunEnd::running:
        return State::running;
    case detail::RunEnd::returned:
        return State::returned;
    case detail::RunEnd::stopped:
        return State::stopped;
    case detail::RunEnd::failed:
        return State::failed;
    case detail::RunEnd::stalled:
        return State::stalled;
    }
    return State::running;
}

std::string SteppedRun::stallReport() const
{
    return state() == State::stalled ? context_->stallReport() : std::string();
}

double SteppedRun::peek() const
{
    if (!mayDrive())
        return std::numeric_limits<double>::quiet_NaN();
    if (over())
        return infinity;
    const Process* next = current();
    return next != nullptr ? next->evtime() : infinity;
}

bool SteppedRun::step()
{
    if (!mayDrive() || over() || current() == nullptr)
        return false;
    events_ += resumeUntilPause(-infinity);
    return true;
}

std::uint64_t SteppedRun::runUntil(double t)
{
    std::uint64_t ran = 0;
    while (mayDrive() && !over()) {
        const Process* next = current();
        if (next == nullptr || !(next->evtime() <= t))
            break;
        ran += resumeUntilPause(t);
    }
    events_ += ran;
    return ran;
}

void SteppedRun::runToEnd()
{
    if (!mayDrive())
        return;
    if (!over()) {
        if (current() == nullptr)
            detail::fatalError("the run cannot go on: nothing is scheduled, but the main program has not returned");
        // No pause any more: the processes hand over directly, and no hook
        // runs at all unless a trace or the pacing is on.
        detail::Observer& observer = *context_->ownObserver;
        observer.driven = false;
        detail::refreshObserver(*context_);
        resumeUntilPause(infinity);
        observer.driven = true;
        detail::refreshObserver(*context_);
    }
    if (state() == State::stalled)
        detail::fatalError(context_->stallReport().c_str());
    rethrowFailure();
}

std::uint64_t SteppedRun::resumeUntilPause(double limit)
{
    detail::Observer& observer = *context_->ownObserver;
    Process* next = current();
    observer.pauseAfter = limit;
    observer.eventsBegun = 0;
    const double t = next->evtime();
    if (observer.paced && t > observer.eventTime)
        detail::paceTo(*context_, t);
    observer.eventTime = t;
    const std::uint32_t seen = observer.pauses.load(std::memory_order_acquire);
    detail::KernelAccess::resume(*next);
    if (context_->settings.backend == ContextBackend::fiber) {
        platform::runFibersWhile(observer.pauses, seen,
                                 "the run cannot go on: its driver waits for the next pause, but no process of it "
                                 "can run (every fiber is suspended and none is due to be resumed)");
    } else {
        while (observer.pauses.load(std::memory_order_acquire) == seen)
            platform::awaitWordChange(observer.pauses, seen);
    }
    const std::uint64_t ran = 1 + observer.eventsBegun;
    if (over() && context_->settings.backend == ContextBackend::fiber)
        platform::checkFiberStacks();
    rethrowFailure();
    return ran;
}

void SteppedRun::rethrowFailure()
{
    if (state() != State::failed || failureRethrown_)
        return;
    failureRethrown_ = true;
    if (std::exception_ptr failure = context_->failure())
        std::rethrow_exception(failure);
}

} // namespace sim
