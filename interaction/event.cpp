/*
 * Lets processes wait for one event, the first of several or all of them. A wait for the first
 * puts one entry in each event's queue and suspends; a trigger marks its event and wakes the
 * entries there, and the entry that woke the process tells which event it was. Waiting for all is
 * handed on to the conditions' waitAllOf.
 */
#include <simulation/event.h>

#include <simulation/condition.h>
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
    // Each wake has to take its entry out of the queue, or this loop would not end; passing on the
    // place it returns keeps the waiters in queue order.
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
        // A null event gets an entry too, though never queued, so that an entry's index equals its
        // event's position: for {null, e}, a trigger of e answers 1.
        entries.emplace_back(record);
        if (e != nullptr) {
            entries.back().into(&e->waiting_);
            queued.push_back(&entries.back());
        }
    }
    detail::suspendForWait(record, queued.data(), static_cast<int>(queued.size()), maxWait, "an event");
    detail::WaitEntry* by = record.wokenBy;
    // No entry is set when the limit passed; one not served belongs to an event that was
    // destroyed.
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
    // The all-of wait over events is the one over anything a condition
    // takes (condition.h), given the events alone.
    std::vector<Awaitable> what;
    what.reserve(events.size());
    for (Event* e : events)
        if (e != nullptr)
            what.emplace_back(*e);
    return waitAllOf(what, maxWait);
}

} // namespace sim
