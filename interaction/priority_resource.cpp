#include <simulation/priority_resource.h>
#include <simulation/sequencing_set.h>

#include "context.h"
#include "kernel_access.h"

#include <algorithm>
#include <climits>

namespace sim {

namespace {

// a + b for counts of units, stopping at the end of int instead of
// overflowing.
int addUnits(int a, int b)
{
    const long long sum = static_cast<long long>(a) + b;
    return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

// The process for which the calling thread acts: the one whose thread holds
// the processor (the current process, or one that went on running with none
// current), or, before the main block first ran, the current process; none
// for any other thread.
Process* callingProcess()
{
    detail::Context* context = detail::boundContext();
    if (context == nullptr || !context->callerHoldsProcessor())
        return nullptr;
    return context->runner != nullptr ? context->runner : current();
}

} // namespace

struct PriorityResource::Request : detail::WaitEntry {
    Request(detail::WaitRecord& r, PriorityResource& res, int n, int p)
        : WaitEntry(r)
        , resource(res)
        , units(n)
        , priority(p)
        , queuedAt(time())
    {
    }
    // A waiter destroyed while it waits leaves the index with the queue.
    ~Request() override
    {
        if (owner() != nullptr)
            Request::leave();
    }
    void leave() override
    {
        resource.forget(*this);
        out();
    }

    PriorityResource& resource;
    int units;
    int priority;
    double queuedAt;
    // The grant made when the queue served it.
    GrantKey granted{0, 0};
};

PriorityResource::PriorityResource(int units, bool preemptive, std::string name)
    : units_(std::max(units, 0))
    , available_(std::max(units, 0))
    , preemptive_(preemptive)
    , alive_(std::make_shared<bool>(true))
    , statistics_(std::max(units, 0))
{
    waiting_.setName(std::move(name));
}

PriorityResource::~PriorityResource()
{
    *alive_ = false;
    detail::abandonAll(waiting_);
}

int PriorityResource::held(const Process& p) const
{
    auto own = grantsOf_.find(&p);
    if (own == grantsOf_.end())
        return 0;
    int n = 0;
    for (const GrantKey& key : own->second) {
        auto g = grants_.find(key);
        if (g != grants_.end() && g->second.is(p))
            n = addUnits(n, g->second.units);
    }
    return n;
}

PriorityResource::GrantKey PriorityResource::grant(Process& p, int n, int priority, double queuedAt, bool queued)
{
    available_ -= n;
    statistics_.requestGranted(n, queuedAt, queued);
    const GrantKey key{priority, nextSerial_++};
    grants_.emplace(key, Grant{&p, detail::KernelAccess::lifeOf(p), n});
    grantsOf_[&p].push_back(key);
    return key;
}

void PriorityResource::endGrant(Grants::iterator grant)
{
    auto own = grantsOf_.find(grant->second.process);
    if (own != grantsOf_.end()) {
        std::vector<GrantKey>& keys = own->second;
        // Most often the latest, which is at the end.
        for (auto k = keys.rbegin(); k != keys.rend(); ++k)
            if (k->priority == grant->first.priority && k->serial == grant->first.serial) {
                keys.erase(std::next(k).base());
                break;
            }
        if (keys.empty())
            grantsOf_.erase(own);
    }
    grants_.erase(grant);
}

bool PriorityResource::preemptFor(const Process& requester, int n, int priority)
{
    // The grants to take, the next to preempt first, until enough are free.
    // A grant of a process destroyed without releasing is passed by (its
    // units stay taken) and forgotten, so that it is not looked at again.
    std::vector<Grants::iterator> victims;
    int reachable = available_;
    for (auto g = grants_.begin(); g != grants_.end() && g->first.priority < priority && reachable < n;) {
        if (g->second.life.expired()) {
            auto gone = g++;
            endGrant(gone);
            continue;
        }
        if (g->second.process != &requester) {
            reachable = addUnits(reachable, g->second.units);
            victims.push_back(g);
        }
        ++g;
    }
    if (reachable < n)
        return false;
    for (Grants::iterator victim : victims) {
        Process* loser = victim->second.process;
        available_ = addUnits(available_, victim->second.units);
        statistics_.unitsReleased(victim->second.units);
        ++preemptions_;
        endGrant(victim);
        // Interrupted behind the requester, which keeps the processor.
        loser->interrupt(preemptedCause);
    }
    return true;
}

void PriorityResource::enqueue(Request& request)
{
    // Behind every request at least as urgent: behind the last of the least
    // urgent priority that is not below its own, or first when there is none.
    auto behind = lastOfPriority_.lower_bound(request.priority);
    if (behind != lastOfPriority_.end())
        request.follow(behind->second);
    else
        request.follow(&waiting_);
    lastOfPriority_[request.priority] = &request;
}

void PriorityResource::forget(const Request& request)
{
    auto last = lastOfPriority_.find(request.priority);
    if (last == lastOfPriority_.end() || last->second != &request)
        return;
    auto* before = static_cast<Request*>(request.pred());
    if (before != nullptr && before->priority == request.priority)
        last->second = before;
    else
        lastOfPriority_.erase(last);
}

bool PriorityResource::acquire(int n, int priority, double maxWait)
{
    if (n == 0)
        return true;
    if (n < 0 || n > units_)
        return false;
    Process& self = detail::currentWaiter("units of a priority resource");
    if (!detail::callerMayServe(waiting_))
        return false;
    // A waiter ahead of it is one at least as urgent; the front is the most
    // urgent.
    const bool aheadWaits = !waiting_.empty() && static_cast<Request*>(waiting_.first())->priority >= priority;
    if (!aheadWaits && available_ >= n) {
        grant(self, n, priority, 0, false);
        return true;
    }
    if (!aheadWaits && preemptive_ && preemptFor(self, n, priority)) {
        grant(self, n, priority, 0, false);
        // Units freed beyond this request's serve those waiting now.
        serveWaiting();
        return true;
    }
    if (detail::noWait(maxWait))
        return false;

    detail::WaitRecord record(self);
    Request entry(record, *this, n, priority);
    enqueue(entry);
    statistics_.requestQueued();
    std::shared_ptr<bool> alive = alive_;
    detail::WaitEntry* entries[] = {&entry};
    detail::suspendForWait(record, entries, 1, maxWait, "units of a priority resource");
    if (entry.state == detail::WaitEntry::State::served)
        // Served, unless a preemption took the grant back before this
        // process ran (its interrupt says so).
        return !*alive || grants_.contains(entry.granted);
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
    detail::ActingForDestroyer deputy;
    Process* self = callingProcess();
    if (self == nullptr || n <= 0 || !detail::callerMayServe(waiting_))
        return 0;
    auto own = grantsOf_.find(self);
    if (own == grantsOf_.end())
        return 0;
    int given = 0;
    // The latest grants go back first. A key whose grant belongs to a
    // process destroyed at this same address is passed by.
    std::vector<GrantKey>& keys = own->second;
    for (std::size_t i = keys.size(); i > 0 && given < n;) {
        --i;
        auto g = grants_.find(keys[i]);
        if (g == grants_.end() || !g->second.is(*self))
            continue;
        int back = std::min(g->second.units, n - given);
        g->second.units -= back;
        given += back;
        if (g->second.units == 0) {
            // Ending the last grant forgets the holder, keys and all.
            const bool lastKey = keys.size() == 1;
            endGrant(g);
            if (lastKey)
                break;
        }
    }
    available_ = addUnits(available_, given);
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
        first->granted = grant(first->record.process, first->units, first->priority, first->queuedAt, true);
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
