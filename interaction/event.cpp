#include <simulation/event.h>
#include <simulation/sequencing_set.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace sim {

Event::Event(std::string name)
    : name_(std::move(name))
{
    waiting_.setName(name_);
}

Event::~Event()
{
    detail::abandonAll(waiting_);
}

void Event::trigger()
{
    detail::ActingForDestroyer deputy;
    if (triggered_ || !detail::callerMayServe(waiting_))
        return;
    triggered_ = true;
    Process* place = current();
    while (!waiting_.empty())
        place = detail::wake(*static_cast<detail::WaitEntry*>(waiting_.first()), detail::WaitEntry::State::served, place);
}

bool Event::wait(double maxWait)
{
    return waitAnyOf({this}, maxWait) == 0;
}

int waitAny(std::initializer_list<Event*> events, double maxWait)
{
    return waitAnyOf(std::vector<Event*>(events), maxWait);
}

int waitAnyOf(const std::vector<Event*>& events, double maxWait)
{
    detail::forgetEarlierInterrupt();
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i] != nullptr && events[i]->triggered_)
            return static_cast<int>(i);
    if (detail::noWait(maxWait))
        return -1;

    // One entry per event, in a deque, where none moves while it is queued.
    if (std::all_of(events.begin(), events.end(), [](const Event* e) { return e == nullptr; }))
        return -1;
    detail::WaitRecord record(detail::currentWaiter("an event"));
    std::vector<detail::WaitEntry*> queued;
    std::deque<detail::WaitEntry> entries;
    for (Event* e : events) {
        entries.emplace_back(record);
        if (e != nullptr) {
            entries.back().into(&e->waiting_);
            queued.push_back(&entries.back());
        }
    }
    detail::suspendForWait(record, queued.data(), static_cast<int>(queued.size()), maxWait, "an event");
    detail::WaitEntry* by = record.wokenBy;
    if (by == nullptr || by->state != detail::WaitEntry::State::served)
        return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (&entries[i] == by)
            return static_cast<int>(i);
    return -1;
}

bool waitAll(std::initializer_list<Event*> events, double maxWait)
{
    return waitAllOf(std::vector<Event*>(events), maxWait);
}

bool waitAllOf(const std::vector<Event*>& events, double maxWait)
{
    detail::forgetEarlierInterrupt();
    const double deadline = time() + maxWait;
    // An event already triggered is not waited on, and may be destroyed
    // meanwhile: each is read only while its token says it lives.
    std::vector<std::weak_ptr<const bool>> lives;
    lives.reserve(events.size());
    for (const Event* e : events) {
        if (e != nullptr && !e->life_)
            e->life_ = std::make_shared<const bool>(true);
        lives.emplace_back(e != nullptr ? e->life_ : nullptr);
    }
    for (bool waited = false;; waited = true) {
        // Wait for any one of those not triggered yet; the others are looked
        // at again when it comes back.
        std::vector<Event*> pending;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i] == nullptr)
                continue;
            if (lives[i].expired())
                return false;
            if (!events[i]->triggered())
                pending.push_back(events[i]);
        }
        if (pending.empty())
            return true;
        // An interrupt that came after a trigger woke this process, while
        // others are still awaited, ends the whole wait; the next wait would
        // clear its flag.
        if (waited && current() != nullptr && current()->interrupted())
            return false;
        if (waitAnyOf(pending, deadline - time()) < 0)
            return false;
    }
}

} // namespace sim
