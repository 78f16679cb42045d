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

// The ends that waitAll waits for, each watched from the beginning of the
// wait to its end. Each end that comes counts down; the last one, or one
// that can no longer come (the process destroyed first), wakes the waiter
// through `waker`, the entry of the wait it is in now.
class AllEnds {
public:
    AllEnds() = default;
    ~AllEnds()
    {
        for (Watch& w : watches_)
            w.forget();
    }
    AllEnds(const AllEnds&) = delete;
    AllEnds& operator=(const AllEnds&) = delete;

    void watch(const std::shared_ptr<detail::ProcessRecord>& record)
    {
        watches_.emplace_back(*this, record);
        ++remaining;
    }

    int remaining = 0;
    bool lost = false;
    detail::WaitEntry* waker = nullptr;

private:
    class Watch final : public detail::EndObserver {
    public:
        Watch(AllEnds& all, std::shared_ptr<detail::ProcessRecord> record)
            : all_(all)
            , record_(std::move(record))
        {
            record_->observers.push_back(this);
        }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        ~Watch() = default;

        Process* processEnded(Process* place, bool bodyEnded) override
        {
            // Told once: the record has forgotten this observer already.
            record_.reset();
            return all_.told(place, bodyEnded);
        }
        void forget()
        {
            if (record_ == nullptr)
                return;
            auto& observers = record_->observers;
            auto it = std::find(observers.begin(), observers.end(), static_cast<detail::EndObserver*>(this));
            if (it != observers.end())
                observers.erase(it);
            record_.reset();
        }

    private:
        AllEnds& all_;
        std::shared_ptr<detail::ProcessRecord> record_;
    };

    Process* told(Process* place, bool bodyEnded)
    {
        if (bodyEnded)
            --remaining;
        else
            lost = true;
        if (waker == nullptr || (remaining > 0 && !lost))
            return place;
        return detail::wake(*waker, lost ? State::gone : State::served, place);
    }

    using State = detail::WaitEntry::State;
    std::deque<Watch> watches_;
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

    // The ends are waited for once for the whole wait, each counted down as
    // it comes, and only the last one (or one that can no longer come)
    // wakes the process; so a wait for n ends costs n, not n squared. The
    // events are waited on afresh each time it wakes, since an event
    // triggered meanwhile may have been reset.
    AllEnds ends;
    std::vector<std::size_t> events;
    for (std::size_t i = 0; i < what.size(); ++i) {
        const Awaitable& a = what[i];
        if (Access::isTimeout(a))
            continue;
        if (!Access::isProcess(a)) {
            events.push_back(i);
            continue;
        }
        const auto& r = Access::process(a);
        if (r == nullptr || r->ended)
            continue;
        if (endLost(*r))
            return false;
        ends.watch(r);
    }
    std::vector<std::size_t> pending;
    for (;; waited = true) {
        if (ends.lost)
            return false;
        pending.clear();
        for (std::size_t i : events) {
            if (lives[i].expired())
                return false;
            if (!Access::event(what[i])->triggered())
                pending.push_back(i);
        }
        if (pending.empty() && ends.remaining == 0)
            return true;
        // An interrupt that came after one of them woke this process, while
        // others are still awaited, ends the whole wait; the next wait would
        // clear its flag.
        if (waited && current() != nullptr && current()->interrupted())
            return false;
        const double limit = deadline - time();
        if (detail::noWait(limit))
            return false;
        detail::forgetEarlierInterrupt();
        detail::WaitRecord record(detail::currentWaiter("a condition"));
        std::deque<ConditionEntry> entries;
        std::vector<detail::WaitEntry*> queued;
        for (std::size_t i : pending) {
            entries.emplace_back(record, static_cast<int>(i));
            entries.back().into(&Access::queueOf(*Access::event(what[i])));
            queued.push_back(&entries.back());
        }
        // Woken by the ends, through no queue.
        detail::WaitEntry byEnds(record);
        if (ends.remaining > 0) {
            ends.waker = &byEnds;
            queued.push_back(&byEnds);
        }
        detail::suspendForWait(record, queued.data(), static_cast<int>(queued.size()), limit, "a condition");
        ends.waker = nullptr;
        const detail::WaitEntry* by = record.wokenBy;
        if (by == nullptr || by->state != detail::WaitEntry::State::served)
            return false;
    }
}

} // namespace sim
