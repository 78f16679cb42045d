#pragma once

#include <simulation/config.h>

#include <simulation/head.h>
#include <simulation/wait_entry.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace sim {

namespace detail {
struct ConditionAccess;
}

// Something that happens, which processes wait for: a process waits (with a
// time limit if it likes) until another one triggers the event. The event
// then stays triggered, so a later wait answers at once, until reset().
//
// Used only by the running process, like every list; it needs no lock.
class Event {
public:
    explicit Event(std::string name = "Event");
    // Ends every wait on it, in queue order, as trigger() would schedule the
    // waiters; each of those waits answers false (the event never happened).
    ~Event();

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Marks the event triggered and wakes every waiter, first to last: each
    // is scheduled at the present time right behind the one woken before it,
    // the first right behind the triggering process, which keeps the
    // processor. A trigger of an event already triggered changes nothing, and
    // so does one called from a thread that does not hold the processor of
    // the run in progress (a plain std::thread, say).
    // With no run in progress it only marks the event.
    void trigger();
    // Marks it not triggered; nobody is woken.
    void reset() { triggered_ = false; }
    bool triggered() const { return triggered_; }

    // The current process waits until the event is triggered, for at most
    // maxWait. Answers true at once when it is triggered already, and true
    // when a trigger woke it. Answers false when maxWait passed first, when an
    // interrupt or any other reactivation cut the wait short, or when the
    // event was destroyed. A limit of 0, less or not a number does not wait;
    // `forever` waits without a limit. Like every waiting operation it clears
    // the interrupt flag as it begins (see Process::interrupted()), as do
    // waitAny and waitAll.
    bool wait(double maxWait = forever);

    // The processes waiting, in the order in which they came.
    const Head& waiting() const { return waiting_; }
    const std::string& name() const { return name_; }

private:
    friend int waitAnyOf(const std::vector<Event*>& events, double maxWait);
    // Conditions (condition.h) wait in the same queue.
    friend struct detail::ConditionAccess;

    std::string name_;
    bool triggered_ = false;
    Head waiting_;
    // Made when a wait for all of several events first looks at this one,
    // which it may not be waiting on while it is destroyed; it goes with the
    // event, so that the wait can tell.
    mutable std::shared_ptr<const bool> life_;
};

// The current process waits for the first of several events, for at most
// maxWait. Answers the position in the list of the first event triggered
// (the first triggered already, when any is), or -1 when the wait ended
// otherwise (limit, interrupt, reactivation, an event destroyed, or an empty
// list). Null entries are skipped. The process waits in every event's queue
// at once and leaves them all when the wait ends.
int waitAny(std::initializer_list<Event*> events, double maxWait = forever);
int waitAnyOf(const std::vector<Event*>& events, double maxWait = forever);

// The current process waits until every event is triggered, for at most
// maxWait in all. Answers true when all are triggered together at some
// moment; an event reset meanwhile is waited for again. false as for
// waitAny (an event destroyed during the wait, triggered or not, included),
// also when an interrupt comes after one trigger woke the process
// and before the rest are triggered (the interrupt flag then stays set). An
// interrupt at the moment when the last of them is triggered leaves the
// answer true and the flag set. Null entries are skipped.
bool waitAll(std::initializer_list<Event*> events, double maxWait = forever);
bool waitAllOf(const std::vector<Event*>& events, double maxWait = forever);

} // namespace sim
