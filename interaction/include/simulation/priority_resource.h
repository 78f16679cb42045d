#pragma once

#include <simulation/config.h>

#include <simulation/head.h>
#include <simulation/resource_statistics.h>
#include <simulation/wait_entry.h>

#include <memory>
#include <string>
#include <vector>

namespace sim {

// The interrupt cause with which a preemptive resource takes its units back.
inline constexpr int preemptedCause = -1;

// A counted resource whose queue is ordered by priority: a larger number is
// more urgent, and equal priorities keep their order of arrival. The queue
// is served strictly from the front: a request waits while one ahead of it
// waits, even when its own units are free.
//
// The resource knows who holds how many units. A preemptive one also lets a
// request that cannot be served take the units of holders of lower priority,
// when together with the free units they suffice: it takes them from the
// least urgent holder first (the latest among equals), each holder losing
// all its units and being interrupted with preemptedCause. A holder in a
// hold learns how much of it was left through holdInterruptibly(); its units
// are gone, so its later release gives back nothing.
//
// A holder should release its units before it is destroyed. The units of one
// destroyed without releasing stay taken, as with a Resource: preemption
// passes that holder by, and no process made later counts as holding them.
// Used only by the running process; it needs no lock.
class PriorityResource {
public:
    explicit PriorityResource(int units, bool preemptive = false, std::string name = "PriorityResource");
    // Ends every wait on it, in queue order, scheduling the waiters as a
    // release would; each of those requests answers false.
    ~PriorityResource();

    PriorityResource(const PriorityResource&) = delete;
    PriorityResource& operator=(const PriorityResource&) = delete;

    // Takes n units for the current process, at `priority`, waiting for at
    // most maxWait. Answers true when it holds them; false when the limit
    // passed, an interrupt or other reactivation cut the wait short, or the
    // resource was destroyed (then it holds nothing more). A request of 0
    // units answers true at once; one of less than 0 or of more than the
    // resource has answers false at once. A limit of 0, less or not a number
    // does not wait. The units are recorded as the current process's, so a
    // call while no process is current (or from a thread other than the
    // current process's) ends the run with a message (exit status 70), even
    // when the units are free.
    bool acquire(int n, int priority = 0, double maxWait = forever);

    // The current process gives back up to n of the units it holds (a
    // process holding none gives back nothing); then the queue is served
    // from the front, each served process scheduled at the present time
    // right behind the one served before it, the first right behind the
    // releasing process, which keeps the processor. Answers the units given
    // back.
    int release(int n);

    int available() const { return available_; }
    int units() const { return units_; }
    bool preemptive() const { return preemptive_; }
    // The units that p holds now.
    int held(const Process& p) const;
    // The processes waiting, most urgent first.
    const Head& waiting() const { return waiting_; }

    // Utilisation, queue length, waits, requests served and given up, as a
    // counted resource records them; units taken back by preemption count as
    // released then. From creation or the last resetStatistics().
    const ResourceStatistics& statistics() const { return statistics_; }
    void resetStatistics()
    {
        statistics_.reset();
        preemptions_ = 0;
    }
    // The holders preempted since creation or the last resetStatistics().
    long long preemptions() const { return preemptions_; }

private:
    struct Request;
    struct Holder {
        Process* process;
        // Expired once the process is destroyed.
        std::weak_ptr<const bool> life;
        int units;
        int priority;
        bool is(const Process& p) const { return process == &p && !life.expired(); }
    };

    void grant(Process& p, int n, int priority, double queuedAt, bool queued);
    // Takes units from holders less urgent than `priority` when that makes n
    // free; answers whether it did.
    bool preemptFor(const Process& requester, int n, int priority);
    void serveWaiting();

    int units_;
    int available_;
    bool preemptive_;
    // In order of grant.
    std::vector<Holder> holders_;
    Head waiting_;
    ResourceStatistics statistics_;
    long long preemptions_ = 0;
};

// The current process holds for t, as hold(t) does. Answers the part of t
// that was left when an interrupt cut the hold short, 0 when it held for the
// whole of t (or t was 0, less or not a number, or no process is current).
double holdInterruptibly(double t);

} // namespace sim
