#pragma once

#include <simulation/config.h>

#include <simulation/event.h>
#include <simulation/process_handle.h>
#include <simulation/wait_entry.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace sim {

// A span of simulated time as something a condition waits for: it comes
// due that long after the wait begins (at once for 0, less or not a
// number).
struct Timeout {
    // How long after the wait begins the timeout comes due.
    double duration = 0;
};

// One thing that a condition waits for: an event being triggered, the end
// of a process's body (through its handle), or a timeout. Made implicitly,
// so that a condition reads as a list:
//
//     int first = sim::waitAny({arrival, customer, sim::Timeout{5}});
//     bool all = sim::waitAll({loaded, truck});
//
// It refers to the event (which must exist when the wait begins) and keeps
// the handle's record.
class Awaitable {
public:
    // Fires when the event is triggered.
    Awaitable(Event& event)
        : event_(&event)
    {
    }
    // Fires when the process's body ends; a handle of none is skipped.
    Awaitable(const ProcessHandle& process)
        : process_(detail::ProcessRecordAccess::of(process))
        , isProcess_(true)
    {
    }
    // Fires when the timeout comes due.
    Awaitable(Timeout timeout)
        : duration_(timeout.duration)
        , isTimeout_(true)
    {
    }

private:
    friend struct detail::ConditionAccess;
    Event* event_ = nullptr;
    std::shared_ptr<detail::ProcessRecord> process_;
    double duration_ = 0;
    bool isProcess_ = false;
    bool isTimeout_ = false;
};

// The current process waits for the first of several things to fire, for
// at most maxWait, and is told which fired.
//
// Conditions: the current process waits for the first of several things,
// or for all of them, for at most maxWait, in the queue of every event and
// among those waiting for every process's end at once. Like every waiting
// operation they clear the interrupt flag as they begin (see
// Process::interrupted()). A handle of none is skipped, and so is the end of
// the waiting process itself in waitAny (it cannot come while the process
// waits; waitAll of it answers false at once, as join does). A wait that must
// wait with no process current, from a thread other than the current
// process's, or without a limit and with no other process scheduled, ends
// the program with a message and exit status 70, as the waits of events do;
// so does a wait for the end of a process scheduled in another simulation
// (as for join).
//
// waitAny answers the position in the list of what fired first: the first
// in the list that has fired already (an event triggered, a body ended, a
// timeout of 0 or less), else the one that fires first during the wait (a
// timeout that comes due at the limit fires). It answers -1 when the wait
// ended otherwise: maxWait passed first, an interrupt or any other
// reactivation cut it short, an event was destroyed or a process was
// destroyed before its body ended (also before the wait began), a body
// failed, or there was nothing to wait for (an empty list, handles of
// none, timeouts that are infinite).
int waitAny(std::initializer_list<Awaitable> what, double maxWait = forever);
// waitAny over a vector, for a list made at run time.
int waitAnyOf(const std::vector<Awaitable>& what, double maxWait = forever);

// The current process waits for all of several things to fire, for at most
// maxWait, and is told whether they did.
//
// waitAll answers true when everything has fired: every timeout has come
// due (they are waited for first; once due they stay due), and then every
// event is triggered at one moment together with every body ended (an
// event reset meanwhile is waited for again, as waitAll of events does).
// It answers false as waitAny answers -1 (an event destroyed during the
// wait, triggered or not, included), also when an interrupt comes after one
// of them woke the process and before the rest fired (the interrupt flag
// then stays set), and after maxWait when a timeout comes due only later.
// An empty list answers true at once. The ends are waited for once for the
// whole wait: the process is woken by the last of them to come (in its
// place among those waiting for that end: in the order in which they began
// to wait, as joins are), or by one that can no longer come, and not by the
// others; so a wait for n ends costs each end once. An event destroyed after
// it was triggered is seen when the process next wakes.
bool waitAll(std::initializer_list<Awaitable> what, double maxWait = forever);
// waitAll over a vector, for a list made at run time.
bool waitAllOf(const std::vector<Awaitable>& what, double maxWait = forever);

} // namespace sim
