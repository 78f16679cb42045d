#include <simulation/process.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include "context.h"
#include "kernel_access.h"
#include "fatal_error.h"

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
{
}

Resource::~Resource()
{
    *alive_ = false;
    waiting_.clear();
}

void Resource::acquire(int n)
{
    if (available_ >= n) {
        available_ = subtractUnits(available_, n);
        statistics_.requestGranted(n, 0, false);
        return;
    }
    const double queuedAt = time();
    statistics_.requestQueued();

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

        self->wait(&waiting_);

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
    available_ = subtractUnits(available_, n);
    statistics_.requestGranted(n, queuedAt, true);
}

bool Resource::waitsWithLimit(const Process* p) const
{
    for (const Link* l = limitedWaiters_.first(); l != nullptr; l = l->suc())
        if (&static_cast<const detail::WaitEntry*>(l)->record.process == p)
            return true;
    return false;
}

bool Resource::acquire(int n, double maxWait)
{
    if (available_ >= n) {
        available_ = subtractUnits(available_, n);
        statistics_.requestGranted(n, 0, false);
        return true;
    }
    if (detail::noWait(maxWait))
        return false;

    Process& self = detail::currentWaiter(shortage(n, available_));
    const double queuedAt = time();
    const double deadline = queuedAt + maxWait;
    statistics_.requestQueued();
    std::shared_ptr<bool> alive = alive_;
    // The mark leaves limitedWaiters_ however this call ends.
    detail::WaitRecord record(self);
    detail::WaitEntry mark(record);
    mark.into(&limitedWaiters_);
    self.clearInterrupt();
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
            available_ = subtractUnits(available_, n);
            statistics_.requestGranted(n, queuedAt, true);
            return true;
        } else {
            givesUp = !(time() < deadline);
        }
        if (givesUp) {
            statistics_.requestGaveUp();
            return false;
        }
    }
}

void Resource::release(int n)
{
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
    if (SQS == nullptr)
        return;

    // Each waiter goes right behind `place`, which then moves to the notice
    // that follows: the waiter just scheduled, or, when the waiter already had
    // a notice of its own, whatever process comes next.
    Process* place = current();
    while (!waiting_.empty()) {
        auto* waiter = static_cast<Process*>(waiting_.first());
        // A waiter with a limit has a notice at its deadline, which the
        // wake-up replaces; every other waiter keeps a notice it has.
        const bool limited = waitsWithLimit(waiter);
        if (place != nullptr) {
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
