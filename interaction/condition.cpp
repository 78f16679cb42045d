#include <simulation/condition.h>
#include <simulation/sequencing_set.h>

#include "owned_processes.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <vector>

namespace sim {

namespace detail {

struct ConditionAccess {
    static Event* event(const Awaitable& a) { return a.event_; }
    static const std::shared_ptr<ProcessRecord>& process(const Awaitable& a) { return a.process_; }
    static bool isProcess(const Awaitable& a) { return a.isProcess_; }
    static bool isTimeout(const Awaitable& a) { return a.isTimeout_; }
    static double duration(const Awaitable& a) { return a.duration_; }
    static Head& queueOf(Event& e) { return e.waiting_; }
    static std::weak_ptr<const bool> lifeOf(const Event& e)
    {
        if (!e.life_)
            e.life_ = std::make_shared<const bool>(true);
        return e.life_;
    }
};

} // namespace detail

namespace {

using Access = detail::ConditionAccess;

// One place of a condition's wait: in an event's queue, or among those
// waiting for a process's end.
class ConditionEntry final : public detail::WaitEntry, public detail::EndObserver {
public:
    ConditionEntry(detail::WaitRecord& waitRecord, int position)
        : WaitEntry(waitRecord)
        , position_(position)
    {
    }
    ~ConditionEntry() override { forgetEnd(); }
    ConditionEntry(const ConditionEntry&) = delete;
    ConditionEntry& operator=(const ConditionEntry&) = delete;

    void watch(std::shared_ptr<detail::ProcessRecord> watched)
    {
        watched_ = std::move(watched);
        watched_->observers.push_back(this);
    }
    void leave() override
    {
        out();
        forgetEnd();
    }
    Process* processEnded(Process* place, bool bodyEnded) override
    {
        // Told once: the record has forgotten this observer already.
        watched_.reset();
        return detail::wake(*this, bodyEnded ? State::served : State::gone, place);
    }
    int position() const { return position_; }

private:
    void forgetEnd()
    {
        if (watched_ == nullptr)
            return;
        auto& observers = watched_->observers;
        auto it = std::find(observers.begin(), observers.end(), static_cast<detail::EndObserver*>(this));
        if (it != observers.end())
            observers.erase(it);
        watched_.reset();
    }

    std::shared_ptr<detail::ProcessRecord> watched_;
    int position_;
};

// A process whose end can no longer come: destroyed before its body ended,
// or failed.
bool endLost(const detail::ProcessRecord& r)
{
    return !r.ended && (r.failed || r.process == nullptr);
}

// A process end that a condition does not wait for: a handle of none, or
// the end of the waiting process itself, which cannot come while it waits.
bool neverWaitedFor(const std::shared_ptr<detail::ProcessRecord>& r)
{
    return r == nullptr || (r->process != nullptr && r->process == current());
}

// The time at which a timeout comes due, waited for from `now`.
double dueTime(const Awaitable& a, double now)
{
    const double d = Access::duration(a);
    return d > 0 ? now + d : now;
}

} // namespace

int waitAny(std::initializer_list<Awaitable> what, double maxWait)
{
    return waitAnyOf(std::vector<Awaitable>(what), maxWait);
}

int waitAnyOf(const std::vector<Awaitable>& what, double maxWait)
{
    detail::forgetEarlierInterrupt();
    const double now = time();
    int earliest = -1;
    double earliestAt = std::numeric_limits<double>::infinity();
    bool waitsForSomething = false;
    for (std::size_t i = 0; i < what.size(); ++i) {
        const Awaitable& a = what[i];
        const int position = static_cast<int>(i);
        if (Access::isTimeout(a)) {
            const double due = dueTime(a, now);
            if (due <= now)
                return position;
            if (due < earliestAt) {
                earliestAt = due;
                earliest = position;
            }
        } else if (Access::isProcess(a)) {
            const auto& r = Access::process(a);
            if (neverWaitedFor(r))
                continue;
            if (r->ended)
                return position;
            if (endLost(*r))
                return -1;
            waitsForSomething = true;
        } else {
            if (Access::event(a)->triggered())
                return position;
            waitsForSomething = true;
        }
    }
    if (detail::noWait(maxWait) || (!waitsForSomething && earliest < 0))
        return -1;

    for (const Awaitable& a : what)
        if (Access::isProcess(a) && !neverWaitedFor(Access::process(a)))
            detail::checkEndOfThisRun(*Access::process(a));
    detail::WaitRecord record(detail::currentWaiter("a condition"));
    std::deque<ConditionEntry> entries;
    std::vector<detail::WaitEntry*> queued;
    for (std::size_t i = 0; i < what.size(); ++i) {
        const Awaitable& a = what[i];
        if (Access::isTimeout(a) || (Access::isProcess(a) && neverWaitedFor(Access::process(a))))
            continue;
        entries.emplace_back(record, static_cast<int>(i));
        if (Access::isProcess(a))
            entries.back().watch(Access::process(a));
        else
            entries.back().into(&Access::queueOf(*Access::event(a)));
        queued.push_back(&entries.back());
    }
    const double limit = std::min(maxWait, earliestAt - now);
    detail::suspendForWait(record, queued.data(), static_cast<int>(queued.size()), limit, "a condition");
    const detail::WaitEntry* by = record.wokenBy;
    if (by != nullptr)
        return by->state == detail::WaitEntry::State::served ? static_cast<const ConditionEntry*>(by)->position() : -1;
    if (earliest >= 0 && time() >= earliestAt && !record.process.interrupted())
        return earliest;
    return -1;
}

bool waitAll(std::initializer_list<Awaitable> what, double maxWait)
{
    return waitAllOf(std::vector<Awaitable>(what), maxWait);
}

bool waitAllOf(const std::vector<Awaitable>& what, double maxWait)
{
    detail::forgetEarlierInterrupt();
    const double now = time();
    const double deadline = now + (maxWait > 0 ? maxWait : 0);
    double latest = now;
    // An event triggered already is not waited on, and may be destroyed
    // meanwhile: each is read only while its token says it lives.
    std::vector<std::weak_ptr<const bool>> lives(what.size());
    for (std::size_t i = 0; i < what.size(); ++i) {
        const Awaitable& a = what[i];
        if (Access::isTimeout(a))
            latest = std::max(latest, dueTime(a, now));
        else if (Access::isProcess(a)) {
            const auto& r = Access::process(a);
            // Its own end cannot come while the process waits for it.
            if (r != nullptr && (endLost(*r) || neverWaitedFor(r)))
                return false;
            if (r != nullptr && !r->ended)
                detail::checkEndOfThisRun(*r);
        } else
            lives[i] = Access::lifeOf(*Access::event(a));
    }

    // The timeouts first: once due, they stay due.
    bool waited = false;
    if (latest > now) {
        if (!(deadline > now))
            return false;
        // A timeout due only after the limit: the wait lasts the limit.
        const double until = std::min(latest, deadline);
        detail::WaitRecord record(detail::currentWaiter("a condition"));
        detail::suspendForWait(record, nullptr, 0, until - now, "a condition");
        if (record.process.interrupted() || time() < latest)
            return false;
        waited = true;
    }

    for (;; waited = true) {
        // Wait for any one of those not fired yet; the others are looked at
        // again when it comes back.
        std::vector<Awaitable> pending;
        for (std::size_t i = 0; i < what.size(); ++i) {
            const Awaitable& a = what[i];
            if (Access::isTimeout(a))
                continue;
            if (Access::isProcess(a)) {
                const auto& r = Access::process(a);
                if (r == nullptr || r->ended)
                    continue;
                if (endLost(*r))
                    return false;
            } else {
                if (lives[i].expired())
                    return false;
                if (Access::event(a)->triggered())
                    continue;
            }
            pending.push_back(a);
        }
        if (pending.empty())
            return true;
        // An interrupt that came after one of them woke this process, while
        // others are still awaited, ends the whole wait; the next wait would
        // clear its flag.
        if (waited && current() != nullptr && current()->interrupted())
            return false;
        if (waitAnyOf(pending, deadline - time()) < 0)
            return false;
    }
}

} // namespace sim
