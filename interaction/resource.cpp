#include <simulation/process.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include "context.h"
#include "kernel_access.h"
#include "fatal_error.h"
#include "hand_over.h"
#include "observer.h"

#include <simulation/wait_entry.h>

#include <climits>
#include <cmath>
#include <string>

namespace sim {

namespace {

// a + b and a - b, stopping at the ends of int instead of overflowing.
int saturate(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int addUnits(int a, int b) { return saturate(static_cast<long long>(a) + b); }
int subtractUnits(int a, int b) { return saturate(static_cast<long long>(a) - b); }

// "<n> unit(s) of a resource with <free> free".
std::string shortage(int wanted, int free)
{
    return std::to_string(wanted) + (wanted == 1 ? " unit" : " units") + " of a resource with " +
        std::to_string(free) + " free";
}

[[noreturn]] void stop(const std::string& reason)
{
    detail::fatalError(reason.c_str());
}

} // namespace

Resource::Resource(int count)
    : available_(count)
    , alive_(std::make_shared<bool>(true))
    , statistics_(count)
    , unitsInUseWatched_(this, [](const void* r) { return static_cast<const Resource*>(r)->statistics_.unitsInUse().value(); })
    , queueLengthWatched_(this, [](const void* r) { return static_cast<const Resource*>(r)->statistics_.queueLength().value(); })
{
}

void Resource::granted(int n, double queuedAt, bool afterWaiting)
{
    if (detail::Context* context = detail::boundContext(); context != nullptr && detail::observed(*context))
        [[unlikely]] {
        if (const Process* self = current())
            detail::traceGrant(*self, n, waiting_.getName());
    }
    available_ = subtractUnits(available_, n);
    statistics_.requestGranted(n, queuedAt, afterWaiting);
    unitsInUseWatched_.changed(statistics_.unitsInUse().value());
    if (afterWaiting)
        queueLengthWatched_.changed(statistics_.queueLength().value());
}

void Resource::queued()
{
    statistics_.requestQueued();
    queueLengthWatched_.changed(statistics_.queueLength().value());
}

void Resource::gaveUp()
{
    statistics_.requestGaveUp();
    queueLengthWatched_.changed(statistics_.queueLength().value());
}

Resource::Resource(int count, const std::string& name)
    : Resource(count)
{
    waiting_.setName(name);
}

Resource::~Resource()
{
    *alive_ = false;
    waiting_.clear();
}

void Resource::acquire(int n)
{
    detail::forgetEarlierInterrupt();
    if (available_ >= n) {
        granted(n, 0, false);
        return;
    }
    const double queuedAt = time();
    queued();

    // From here on this process may be suspended, and the resource may be gone
    // by the time it runs again: read it only while the token says it lives.
    std::shared_ptr<bool> alive = alive_;
    while (available_ < n) {
        // A thread of no simulation (a plain thread) has no process to wait.
        if (detail::boundContext() == nullptr)
            stop(shortage(n, available_) +
                " wanted by a thread that is not the current process's; only the current process can wait");
        Process* self = current();
        if (self == nullptr)
            stop("deadlock: " + shortage(n, available_) +
                " wanted, but no process is current to wait for them or to release any");
        if (!self->isCallingThread())
            stop(shortage(n, available_) +
                " wanted by a thread that is not the current process's; only the current process can wait");

        {
            // On fibers, a hand-over that finds the test below would fail
            // again makes the next wait for this process (hand_over.h).
            const detail::Rewait rewait{&waiting_, &available_, alive.get(), n};
            const detail::RewaitMark mark(*self, rewait);
            self->wait(&waiting_);
        }

        // wait comes back at once, with nobody current, when this process was
        // the only one scheduled: nobody is left to release units.
        if (current() != self)
            stop("deadlock: " + self->getName() + " waits for " + shortage(n, available_) +
                ", and no other process is scheduled to release any");
        if (!*alive)
            stop(self->getName() + " was activated while it waited for units of a resource that has been destroyed");
        // A release has taken this process out of the queue already; anything
        // else that woke it has not.
        if (self->owner() == &waiting_)
            self->out();
    }
    granted(n, queuedAt, true);
}

// A process's place among the resource's waiters with a limit, for the
// length of its acquire: it leaves however the call ends, also when the
// process is destroyed while it waits, unless the resource has gone first.
class Resource::LimitMark {
public:
    LimitMark(Resource& resource, const Process& process, const bool& alive)
        : resource_(resource)
        , alive_(alive)
    {
        if (!resource.spareNode_.empty()) {
            resource.spareNode_.value() = &process;
            resource.limitedWaiters_.insert(std::move(resource.spareNode_));
        } else {
            resource.limitedWaiters_.insert(&process);
        }
        process_ = &process;
    }
    ~LimitMark()
    {
        if (alive_)
            resource_.spareNode_ = resource_.limitedWaiters_.extract(process_);
    }
    LimitMark(const LimitMark&) = delete;
    LimitMark& operator=(const LimitMark&) = delete;

private:
    Resource& resource_;
    // The resource's token, which the caller keeps.
    const bool& alive_;
    const Process* process_ = nullptr;
};

bool Resource::acquire(int n, double maxWait)
{
    detail::forgetEarlierInterrupt();
    if (available_ >= n) {
        granted(n, 0, false);
        return true;
    }
    if (detail::noWait(maxWait))
        return false;

    Process& self = detail::currentWaiter(shortage(n, available_));
    const double queuedAt = time();
    const double deadline = queuedAt + maxWait;
    queued();
    std::shared_ptr<bool> alive = alive_;
    LimitMark mark(*this, self, *alive);
    for (;;) {
        if (std::isinf(deadline)) {
            self.wait(&waiting_);
            if (current() != &self)
                stop("deadlock: " + self.getName() + " waits for " + shortage(n, available_) +
                    ", and no other process is scheduled to release any");
        } else {
            // Waiting for the limit: in the queue, with the notice at the
            // deadline made as a hold would make it.
            self.into(&waiting_);
            if (detail::Context* context = detail::boundContext(); context != nullptr && detail::observed(*context))
                [[unlikely]]
                detail::traceFolding(*context, time(), TraceOperation::wait, self, deadline - time(),
                                     waiting_.getName());
            self.activate(true, at, deadline, nullptr, false);
        }
        if (!*alive)
            return false;
        bool givesUp = false;
        if (self.owner() == &waiting_) {
            // Still queued: nothing but a release takes it out, so the limit,
            // an interrupt or some other activation woke it.
            self.out();
            givesUp = true;
        } else if (self.interrupted()) {
            givesUp = true;
        } else if (available_ >= n) {
            granted(n, queuedAt, true);
            return true;
        } else {
            givesUp = !(time() < deadline);
        }
        if (givesUp) {
            gaveUp();
            return false;
        }
    }
}

void Resource::release(int n)
{
    // A destructor of a body unwound by its process's destruction gives units
    // back for the destroyer.
    detail::ActingForDestroyer deputy;
    // While the waiters' run goes on, only the thread that holds its processor
    // may give units back: from any other thread nothing changes.
    detail::Context& context = detail::activeContext();
    if (!context.callerHoldsProcessor())
        return;
    if (!waiting_.empty()) {
        const detail::Context* waiters = detail::KernelAccess::contextOf(*static_cast<Process*>(waiting_.first()));
        if (waiters != nullptr && waiters != &context && waiters->set != nullptr && !waiters->runIsOver())
            return;
    }
    available_ = addUnits(available_, n);
    statistics_.unitsReleased(n);
    unitsInUseWatched_.changed(statistics_.unitsInUse().value());
    if (SQS == nullptr)
        return;

    // Each waiter goes right behind `place`, which then moves to the notice
    // that follows: the waiter just scheduled, or, when the waiter already had
    // a notice of its own, whatever process comes next.
    Process* place = current();
    // The common case, the running process releasing on its own thread:
    // each waiter with no limit is scheduled without the general checks.
    const Process* runner = context.runner;
    const bool direct = detail::boundContext() == &context && runner != nullptr &&
        detail::KernelAccess::actsForItself(*runner);
    while (!waiting_.empty()) {
        auto* waiter = static_cast<Process*>(waiting_.first());
        // A waiter with a limit has a notice at its deadline, which the
        // wake-up replaces; every other waiter keeps a notice it has.
        const bool limited = limitedWaiters_.contains(waiter);
        if (place != nullptr) {
            if (!direct || limited || !detail::KernelAccess::wakeBehind(*waiter, *place, context))
                waiter->activate(limited, after, 0, place, false);
            place = place->nextEv();
        } else {
            // Nothing to place it behind: the present time, behind every
            // notice due then (so also behind the waiters placed so before).
            waiter->activate(limited, at, time(), nullptr, false);
        }
        waiter->out();
    }
}

} // namespace sim
