#pragma once

#include <simulation/config.h>

// The waiting that events, stores, levels and the priority resource share:
// a process waits in one or more queues, each through an entry of its own,
// until one of them serves it, its time limit passes, it is interrupted or
// the object it waits on is destroyed. All of it is built on the kernel's
// scheduling operations: a limit is the waiter's own notice at the deadline
// (made like a hold), a wake-up replaces that notice by one at the present
// time, so whichever comes first decides, and the other is undone.

#include <simulation/acting_for_destroyer.h>
#include <simulation/head.h>
#include <simulation/link.h>
#include <simulation/process.h>

#include <limits>
#include <string>

namespace sim {

// The limit of a wait that has none.
inline constexpr double forever = std::numeric_limits<double>::infinity();

namespace detail {

// One wait of one process, shared by its entries in every queue it is in.
struct WaitRecord {
    explicit WaitRecord(Process& p)
        : process(p)
    {
    }
    Process& process;
    // The first entry served (or gone), which woke the process; entries
    // served after it leave the process's notice as it is.
    class WaitEntry* wokenBy = nullptr;
};

// A process's place in one queue. It lives on the waiter's stack for the
// length of the wait, so it leaves its queue however the wait ends, also when
// the waiting process is destroyed while it waits. It is named after the
// process, so the queue reads as the names of the waiters.
class WaitEntry : public Link {
public:
    enum class State { waiting, served, gone };

    explicit WaitEntry(WaitRecord& r)
        : record(r)
    {
        setName(r.process.getName());
    }

    // Takes the entry out of its queue. Every way out of a queue but the
    // entry's destruction comes through here (a wake-up, the end of a wait),
    // so that an object that keeps an index of its queue can keep it true;
    // such an object's entry also calls it from its destructor.
    virtual void leave() { out(); }

    WaitRecord& record;
    State state = State::waiting;
};

// Clears the interrupt flag of the calling process: the one whose thread
// holds the processor (from any other thread it changes nothing). Every waiting operation (a resource's acquire, an event's wait,
// a store's or a level's put and get) calls it as it begins, whether it then
// waits, is served at once or is refused: the flag that an operation leaves
// tells of the interrupts that came while that operation was under way, and
// never of one that an earlier operation reported already.
void forgetEarlierInterrupt();

// True when the wait's limit means "do not wait at all": 0, less, or not a
// number.
inline bool noWait(double maxWait) { return !(maxWait > 0); }

// The current process, about to wait for `what`. A call made while no
// process is current, or by a thread other than the current process's, could
// not wait: that ends the program with a message (exit status 70).
Process& currentWaiter(const std::string& what);

// Suspends the current process, whose entries are already in their queues,
// until an entry is served or gone, maxWait has passed (its notice then
// comes due) or something else reactivates it. With an infinite maxWait it is
// passive meanwhile. Clears the interrupt flag first. Afterwards every entry
// that is still in a queue has left it. A wait without a limit while no
// other process is scheduled could never end: that ends the program with a
// message naming `what` (exit status 70).
void suspendForWait(WaitRecord& record, WaitEntry* const* entries, int count, double maxWait, const std::string& what);

// Serves (or, with State::gone, abandons) an entry: marks it, takes it out of
// its queue and, unless its process was woken already, schedules the process
// at the present time right behind `place`, or behind every notice due now
// when place is none. Answers the process to place the next one behind, so
// that several woken in a row run in the order woken, right after the
// process that woke them. With no run in progress it only marks the entry.
Process* wake(WaitEntry& entry, WaitEntry::State state, Process* place);

// Whether the calling thread may serve the entries of these queues: it holds
// the processor of the run their processes belong to (or that run is not in
// progress). Any other thread, a plain std::thread say, would take entries
// out of their queues with nobody to schedule their processes, losing the
// wake-ups; so the operations that serve waiters change nothing when called
// from such a thread.
bool callerMayServe(const Head& queue, const Head* otherQueue = nullptr);

// Abandons every entry of a queue whose object is being destroyed, in queue
// order; their waits answer that they did not get what they asked for.
void abandonAll(Head& queue);

// Ends the run (exit status 70) with the message that a store's filter
// waited or used its store while it ran.
[[noreturn]] void filterMisused();

} // namespace detail
} // namespace sim
