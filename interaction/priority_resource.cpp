#include <simulation/priority_resource.h>
#include <simulation/sequencing_set.h>

#include "kernel_access.h"

#include <algorithm>

namespace sim {

struct PriorityResource::Request : detail::WaitEntry {
    Request(detail::WaitRecord& r, int n, int p)
        : WaitEntry(r)
        , units(n)
        , priority(p)
        , queuedAt(time())
    {
    }
    int units;
    int priority;
    double queuedAt;
};

PriorityResource::PriorityResource(int units, bool preemptive, std::string name)
    : units_(std::max(units, 0))
    , available_(std::max(units, 0))
    , preemptive_(preemptive)
    , statistics_(std::max(units, 0))
{
    waiting_.setName(std::move(name));
}

PriorityResource::~PriorityResource()
{
    detail::abandonAll(waiting_);
}

int PriorityResource::held(const Process& p) const
{
    int n = 0;
    for (const Holder& h : holders_)
        if (h.is(p))
            n += h.units;
    return n;
}

void PriorityResource::grant(Process& p, int n, int priority, double queuedAt, bool queued)
{
    available_ -= n;
    statistics_.requestGranted(n, queuedAt, queued);
    holders_.push_back({&p, detail::KernelAccess::lifeOf(p), n, priority});
}

bool PriorityResource::preemptFor(const Process& requester, int n, int priority)
{
    auto takable = [&](const Holder& h) {
        return h.priority < priority && h.process != &requester && !h.life.expired();
    };
    int reachable = available_;
    for (const Holder& h : holders_)
        if (takable(h))
            reachable += h.units;
    if (reachable < n)
        return false;
    while (available_ < n) {
        // The least urgent holder, the latest granted among equals. A
        // holder destroyed without releasing is passed by: its units stay
        // taken.
        auto victim = holders_.end();
        for (auto it = holders_.begin(); it != holders_.end(); ++it)
            if (takable(*it) && (victim == holders_.end() || it->priority <= victim->priority))
                victim = it;
        Process* loser = victim->process;
        available_ += victim->units;
        statistics_.unitsReleased(victim->units);
        ++preemptions_;
        holders_.erase(victim);
        // Interrupted behind the requester, which keeps the processor.
        loser->interrupt(preemptedCause);
    }
    return true;
}

bool PriorityResource::acquire(int n, int priority, double maxWait)
{
    if (n == 0)
        return true;
    if (n < 0 || n > units_)
        return false;
    Process& self = detail::currentWaiter("units of a priority resource");
    // Waiters ahead of it are those at least as urgent.
    bool aheadWaits = false;
    for (Link* l = waiting_.first(); l != nullptr; l = l->suc())
        if (static_cast<Request*>(l)->priority >= priority)
            aheadWaits = true;
    if (!aheadWaits && (available_ >= n || (preemptive_ && preemptFor(self, n, priority)))) {
        grant(self, n, priority, 0, false);
        return true;
    }
    if (detail::noWait(maxWait))
        return false;

    detail::WaitRecord record(self);
    Request entry(record, n, priority);
    // Behind every request at least as urgent, ahead of the less urgent.
    Link* l = waiting_.first();
    while (l != nullptr && static_cast<Request*>(l)->priority >= priority)
        l = l->suc();
    if (l != nullptr)
        entry.precede(l);
    else
        entry.into(&waiting_);
    statistics_.requestQueued();
    detail::WaitEntry* entries[] = {&entry};
    detail::suspendForWait(record, entries, 1, maxWait, "units of a priority resource");
    if (entry.state == detail::WaitEntry::State::served)
        return true;
    // Given up while the resource lives: the requests that waited behind
    // this one may fit now.
    if (entry.state == detail::WaitEntry::State::waiting) {
        statistics_.requestGaveUp();
        serveWaiting();
    }
    return false;
}

int PriorityResource::release(int n)
{
    Process* self = current();
    if (self == nullptr || n <= 0)
        return 0;
    int given = 0;
    // The latest grants go back first.
    for (auto it = holders_.rbegin(); it != holders_.rend() && given < n;) {
        if (!it->is(*self)) {
            ++it;
            continue;
        }
        int back = std::min(it->units, n - given);
        it->units -= back;
        given += back;
        if (it->units == 0)
            it = decltype(it)(holders_.erase(std::next(it).base()));
        else
            ++it;
    }
    available_ += given;
    if (given > 0) {
        statistics_.unitsReleased(given);
        serveWaiting();
    }
    return given;
}

void PriorityResource::serveWaiting()
{
    Process* place = current();
    while (!waiting_.empty()) {
        auto* first = static_cast<Request*>(waiting_.first());
        if (first->units > available_)
            break;
        grant(first->record.process, first->units, first->priority, first->queuedAt, true);
        place = detail::wake(*first, detail::WaitEntry::State::served, place);
    }
}

double holdInterruptibly(double t)
{
    Process* self = current();
    if (self == nullptr || !(t > 0))
        return 0;
    const double end = time() + t;
    self->hold(t);
    if (!self->interrupted())
        return 0;
    return std::max(0.0, end - time());
}

} // namespace sim
