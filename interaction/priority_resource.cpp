#include <simulation/priority_resource.h>
#include <simulation/sequencing_set.h>

#include "context.h"
#include "kernel_access.h"

#include <algorithm>
#include <climits>
#include <cmath>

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

double waitSince(double queuedAt, bool queued)
{
    const double now = time();
    return queued && now > queuedAt ? now - queuedAt : 0;
}

const PriorityClassStatistics noRequests;

} // namespace

struct PriorityResource::Request : detail::WaitEntry {
    Request(detail::WaitRecord& r, PriorityResource& res, int n, int p, bool resumes)
        : WaitEntry(r)
        , resource(res)
        , units(n)
        , priority(p)
        , resuming(resumes)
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
    bool resuming;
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
    , unitsInUseWatched_(this,
          [](const void* r) { return static_cast<const PriorityResource*>(r)->statistics_.unitsInUse().value(); })
    , queueLengthWatched_(this,
          [](const void* r) { return static_cast<const PriorityResource*>(r)->statistics_.queueLength().value(); })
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

const PriorityClassStatistics& PriorityResource::statistics(Priority priority) const
{
    auto c = classes_.find(priority);
    return c != classes_.end() ? c->second : noRequests;
}

void PriorityResource::resetStatistics()
{
    statistics_.reset();
    classes_.clear();
    preemptions_ = 0;
}

bool PriorityResource::takeResumption(const Process& p)
{
    auto mark = preempted_.find(&p);
    if (mark == preempted_.end())
        return false;
    // A mark left by a process destroyed at this same address is not p's.
    const bool resumes = !mark->second.expired();
    preempted_.erase(mark);
    return resumes;
}

PriorityResource::GrantKey PriorityResource::grant(Process& p, int n, int priority, double queuedAt, bool queued,
    bool resuming)
{
    available_ -= n;
    PriorityClassStatistics& figures = classOf(priority);
    if (resuming) {
        statistics_.requestResumed(n, queued);
        figures.resumeWaits_.add(waitSince(queuedAt, queued));
    } else {
        statistics_.requestGranted(n, queuedAt, queued);
        figures.waits_.add(waitSince(queuedAt, queued));
    }
    unitsChanged();
    if (queued)
        queueChanged();
    const GrantKey key{priority, nextSerial_++};
    grants_.emplace(key, Grant{&p, detail::KernelAccess::lifeOf(p), n});
    grantsOf_[&p].push_back(key);
    detail::KernelAccess::recordOf(p).heldUnits += n;
    return key;
}

void PriorityResource::endGrant(Grants::iterator grant)
{
    if (!grant->second.life.expired())
        detail::KernelAccess::recordOf(*grant->second.process).heldUnits -= grant->second.units;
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
        unitsChanged();
        ++preemptions_;
        ++classOf(victim->first.priority).preemptions_;
        // Its next grant resumes the service that this one cut short.
        preempted_[loser] = victim->second.life;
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

void PriorityResource::forget(Request& request)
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

bool PriorityResource::acquire(int n, Priority priority, double maxWait)
{
    detail::forgetEarlierInterrupt();
    if (n == 0)
        return true;
    if (n < 0 || n > units_)
        return false;
    Process& self = detail::currentWaiter("units of a priority resource");
    if (!detail::callerMayServe(waiting_))
        return false;
    const bool resuming = preempted_.empty() ? false : takeResumption(self);
    const RequestResult result = request(self, n, priority.value, maxWait, resuming);
    // A request of a preempted holder that was not served leaves the
    // holder's next grant a resumption still.
    if (resuming && result.end == RequestEnd::notServed)
        preempted_[&self] = detail::KernelAccess::lifeOf(self);
    return result.end == RequestEnd::granted;
}

PriorityResource::RequestResult PriorityResource::request(Process& self, int n, int priority, double maxWait,
    bool resuming)
{
    // A waiter ahead of it is one at least as urgent; the front is the most
    // urgent.
    const bool aheadWaits = !waiting_.empty() && static_cast<Request*>(waiting_.first())->priority >= priority;
    if (!aheadWaits && available_ >= n)
        return {RequestEnd::granted, grant(self, n, priority, 0, false, resuming)};
    if (!aheadWaits && preemptive_ && preemptFor(self, n, priority)) {
        const GrantKey key = grant(self, n, priority, 0, false, resuming);
        // Units freed beyond this request's serve those waiting now.
        serveWaiting();
        return {RequestEnd::granted, key};
    }
    if (detail::noWait(maxWait))
        return {RequestEnd::notServed};

    detail::WaitRecord record(self);
    Request entry(record, *this, n, priority, resuming);
    enqueue(entry);
    statistics_.requestQueued();
    queueChanged();
    std::shared_ptr<bool> alive = alive_;
    detail::WaitEntry* entries[] = {&entry};
    detail::suspendForWait(record, entries, 1, maxWait, "units of a priority resource");
    if (entry.state == detail::WaitEntry::State::served) {
        // Served, unless a preemption took the grant back before this
        // process ran (its interrupt says so). Served before the resource
        // went, it was served.
        if (!*alive || grants_.contains(entry.granted))
            return {RequestEnd::granted, entry.granted};
        return {RequestEnd::takenBack};
    }
    if (entry.state == detail::WaitEntry::State::gone)
        return {RequestEnd::gone};
    // Given up while the resource lives: the requests that waited behind
    // this one may fit now.
    statistics_.requestGaveUp();
    ++classOf(priority).gaveUp_;
    queueChanged();
    serveWaiting();
    return {RequestEnd::notServed};
}

ServiceOutcome PriorityResource::use(int n, double serviceTime, Priority priority, double maxWait)
{
    using End = ServiceOutcome::End;
    detail::forgetEarlierInterrupt();
    ServiceOutcome outcome;
    outcome.remaining = serviceTime;
    if (n < 1 || n > units_ || !(serviceTime >= 0) || std::isinf(serviceTime))
        return outcome;
    Process& self = detail::currentWaiter("units of a priority resource");
    if (!detail::callerMayServe(waiting_))
        return outcome;
    // A new customer: whatever this process was preempted from before, use()
    // is a service of its own.
    preempted_.erase(&self);

    std::shared_ptr<bool> alive = alive_;
    // The units held, given back if the body unwinds while it holds them
    // (its process destroyed).
    struct Holding {
        PriorityResource& resource;
        const Process& holder;
        const bool& alive;
        GrantKey key{0, 0};
        bool holds = false;
        ~Holding()
        {
            if (holds && alive)
                resource.returnGrant(key, holder);
        }
    } holding{*this, self, *alive};

    double left = serviceTime;
    double patience = maxWait;
    bool resuming = false;
    auto finish = [&](End end) {
        outcome.end = end;
        outcome.remaining = end == End::completed ? 0 : left;
        return outcome;
    };
    // A preemption is the call's own business: it is counted in the answer,
    // and its interrupt is not left for the process to read.
    auto preempted = [&] {
        ++outcome.preemptions;
        resuming = true;
        self.clearInterrupt();
    };
    for (;;) {
        const double asked = time();
        const RequestResult result = request(self, n, priority.value, patience, resuming);
        const double waited = time() - asked;
        outcome.waited += waited;
        if (result.end == RequestEnd::gone || !*alive)
            return finish(End::resourceGone);
        // use() knows its resumptions; the resource's mark of this process
        // as preempted is not needed.
        if (!preempted_.empty())
            preempted_.erase(&self);
        const bool limitUsedUp = detail::noWait(patience) || !(time() < asked + patience);
        patience -= waited;
        if (result.end == RequestEnd::takenBack) {
            preempted();
            continue;
        }
        if (result.end == RequestEnd::notServed)
            // The limit passed (or left no wait at all), or an interrupt or
            // another reactivation woke the waiter.
            return finish(self.interrupted() || !limitUsedUp ? End::interrupted : End::gaveUp);
        holding.key = result.key;
        holding.holds = true;
        // An interrupt that came between the grant and this process's run
        // ends the service before it starts.
        if (self.interrupted()) {
            holding.holds = false;
            returnGrant(result.key, self);
            return finish(End::interrupted);
        }
        const double end = time() + left;
        if (left > 0)
            self.hold(left);
        holding.holds = false;
        left = std::max(0.0, end - time());
        if (!*alive)
            return finish(End::resourceGone);
        auto g = grants_.find(result.key);
        if (g == grants_.end() || !g->second.is(self)) {
            // Preempted: wait again and go on with what was left. One
            // preempted at the moment its service ended has nothing left.
            preempted();
            preempted_.erase(&self);
            if (!(left > 0))
                return finish(End::completed);
            continue;
        }
        returnGrant(result.key, self);
        // Another interrupt, or a reactivation, cut the service short.
        return finish(left > 0 ? End::interrupted : End::completed);
    }
}

void PriorityResource::returnGrant(const GrantKey& key, const Process& holder)
{
    detail::ActingForDestroyer deputy;
    auto g = grants_.find(key);
    if (g == grants_.end() || !g->second.is(holder) || !detail::callerMayServe(waiting_))
        return;
    const int given = g->second.units;
    endGrant(g);
    available_ = addUnits(available_, given);
    statistics_.unitsReleased(given);
    unitsChanged();
    serveWaiting();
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
        detail::KernelAccess::recordOf(*self).heldUnits -= back;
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
        unitsChanged();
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
        first->granted = grant(first->record.process, first->units, first->priority, first->queuedAt, true,
            first->resuming);
        place = detail::wake(*first, detail::WaitEntry::State::served, place);
    }
}

double holdInterruptibly(double t)
{
    Process* self = current();
    return self == nullptr ? 0 : self->holdInterruptibly(t);
}

} // namespace sim
