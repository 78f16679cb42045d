#pragma once

#include <simulation/config.h>

#include <simulation/head.h>
#include <simulation/resource_statistics.h>
#include <simulation/watched.h>

#include <memory>
#include <string>
#include <unordered_set>

namespace sim {

// A counted resource: a pool of interchangeable units that processes take
// (acquire) and give back (release). A process that asks for more units than
// are free waits, passive, in the resource's queue until a release wakes it,
// and then asks again.
//
// Both operations act for the current process, and neither checks the sign of
// n: acquire(-k) adds k units without waking anyone, release(-k) takes k away
// (and still wakes every waiter). A sum beyond the range of int stops at its
// end (INT_MAX or INT_MIN) instead of wrapping. Nothing compares the free
// units with the starting count, so releases may raise them above it.
//
// Like every list and process, a resource is used only by the running
// process; it needs no lock.
class Resource {
public:
    // A resource with `count` units free and nobody waiting.
    explicit Resource(int count);
    // The same, with its queue named `name` (unnamed, it reads as its
    // address), so that a trace, the queue's content and a report of a run
    // that cannot go on name it.
    Resource(int count, const std::string& name);

    // Empties the queue: processes still waiting leave it and stay passive;
    // none is woken. Such a process must not be activated again: it would
    // continue inside acquire with no resource to take units from, so that ends
    // the program with a message on standard error (exit status 70). Destroy
    // it, or destroy the resource only once nobody waits. A process waiting
    // with a limit is the exception: its notice at the end of the limit stays,
    // and when it comes due its acquire answers false without touching the
    // resource.
    ~Resource();

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // Takes n units for the current process. When n are free they are taken at
    // once and the process keeps the processor. Otherwise the process joins the
    // end of the queue (leaving any other list it is in, as a process is in one
    // list at a time) and passivates; each release wakes it to test again, and
    // it either takes its units or joins the end of the queue once more. There
    // is no reservation: a later, smaller request can be served while an
    // earlier, larger one waits on.
    //
    // A process that something other than a release activates while it waits
    // leaves the queue when it runs, then tests as after a release; so a
    // process never returns from acquire still in the queue. Like every
    // waiting operation, acquire clears the interrupt flag of the calling
    // process as it begins: afterwards the flag tells of an interrupt that
    // came while it waited (see Process::interrupted()).
    //
    // Deadlock: when the process must wait while no other process is scheduled,
    // nobody is left to release units and the run cannot go on. acquire then
    // flushes standard output, reports the deadlock on standard error and ends
    // the program with exit status 70, rather than return without the units.
    // The same holds for a shortage met while no process is current (after the
    // last scheduled process passivated and went on running), and for a call
    // made by a thread other than the current process's, which could not wait.
    void acquire(int n);

    // The same with a limit on the wait: the current process waits for at
    // most maxWait and answers whether it took the n units. It queues and is
    // woken by releases as above, and a release also wakes it when it is
    // waiting for its limit (its notice due at the end of the limit is then
    // replaced). Short of units after a release, it queues again at the end,
    // keeping its deadline. It gives up, leaving the queue with nothing
    // taken, when the limit passes, when an interrupt or any other
    // reactivation wakes it, or when the resource has been destroyed; then
    // it answers false. A limit of 0, less or not a number does not wait;
    // `forever` waits without a limit but can still be interrupted. A process
    // that must wait with no process current, or with no other process
    // scheduled and no limit, ends the run as acquire(n) does.
    bool acquire(int n, double maxWait);

    // Gives n units back and wakes every waiting process, first to last, at the
    // present time: each is scheduled right behind the one woken before it, the
    // first right behind the current process, so all run after the releasing
    // process gives up the processor and ahead of anything else due at this
    // time. The releasing process keeps the processor. The queue is empty
    // afterwards; those that still find too few units join it again, in the
    // order in which they run.
    //
    // A waiting process that already has a notice (something else activated
    // it) keeps that notice and leaves the queue; the next waiter is then
    // placed behind the process whose notice follows the one just placed
    // after, whichever process that is. When there is no such process (no
    // process is current, or the last notice was reached), the next waiter is
    // scheduled at the present time behind every notice already due then. With
    // no process current the present time reads 0, as for every activation.
    //
    // With no main block (no run in progress) there is no sequencing set to
    // wake anyone into: only the units are added and the waiters stay queued.
    //
    // Called from a thread that does not hold the processor (a plain thread
    // beside a run, say), or for waiters of a simulation other than the
    // caller's, it changes nothing at all.
    void release(int n);

    // The units free now; negative after more was taken than given back.
    int available() const { return available_; }
    // The processes waiting for units, in the order in which they queued.
    const Head& waiting() const { return waiting_; }
    // Switches the content text of the queue, on from construction (see
    // Head::setContentTracking).
    void setQueueContentTracking(bool track) { waiting_.setContentTracking(track); }

    // Utilisation, queue length, waits and requests served, from the
    // resource's creation or the last resetStatistics() (for a warm-up).
    const ResourceStatistics& statistics() const { return statistics_; }
    void resetStatistics() { statistics_.reset(); }

    // The units in use and the number of requests waiting, for watchers
    // such as a TimeSeries; they change as statistics() records.
    Watched& watchUnitsInUse() { return unitsInUseWatched_; }
    Watched& watchQueueLength() { return queueLengthWatched_; }

private:
    int available_;
    Head waiting_;
    // The processes in an acquire with a limit, so that a release replaces
    // the notice of such a waiter instead of keeping it; looked up in
    // constant time, so that a release to N waiters costs N steps.
    using LimitedWaiters = std::unordered_set<const Process*>;
    LimitedWaiters limitedWaiters_;
    // The node of the last one to leave, for the next one to reuse: a wait
    // with a limit then allocates nothing.
    LimitedWaiters::node_type spareNode_;
    class LimitMark;
    // Cleared by the destructor. A waiting process keeps a share of it, so that
    // if it is ever resumed it can tell that the resource has gone.
    std::shared_ptr<bool> alive_;
    ResourceStatistics statistics_;
    Watched unitsInUseWatched_;
    Watched queueLengthWatched_;

    // The statistics' events, told to the watchers too.
    void granted(int n, double queuedAt, bool afterWaiting);
    void queued();
    void gaveUp();
};

} // namespace sim
