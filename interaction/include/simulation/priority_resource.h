#pragma once

#include <simulation/config.h>

#include <simulation/head.h>
#include <simulation/resource_statistics.h>
#include <simulation/wait_entry.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sim {

// The interrupt cause with which a preemptive resource takes its units back.
inline constexpr int preemptedCause = -1;

// A counted resource whose queue is ordered by priority: a larger number is
// more urgent, and equal priorities keep their order of arrival. The queue
// is served strictly from the front: a request waits while one ahead of it
// waits, even when its own units are free.
//
// The resource knows who holds how many units, grant by grant: each request
// served is one grant, at the request's priority. A preemptive one also lets
// a request that cannot be served take the units of grants of lower
// priority, when together with the free units they suffice: it takes them
// from the least urgent grant first (the latest among equals), each grant
// losing all its units and its holder being interrupted with preemptedCause.
// The requester takes what it asked for, and units freed beyond that serve
// the queue from the front at once, as a release does. A holder in a hold
// learns how much of it was left through holdInterruptibly(); the units of
// that grant are gone, so its later release gives back nothing for them.
// Only a request preempts: a waiting request is served by releases (and by
// units left over from a preemption), and does not preempt when it comes to
// the front.
//
// A holder should release its units before it is destroyed. The units of one
// destroyed without releasing stay taken, as with a Resource: preemption
// passes that holder by, and no process made later counts as holding them.
// Used only by the running process; it needs no lock.
class PriorityResource {
public:
    explicit PriorityResource(int units, bool preemptive = false, std::string name = "PriorityResource");
    // Ends every wait on it, in queue order, scheduling the waiters as a
    // release would; each of those requests answers false. A request served
    // before and whose process has not run since still answers true.
    ~PriorityResource();

    PriorityResource(const PriorityResource&) = delete;
    PriorityResource& operator=(const PriorityResource&) = delete;

    // Takes n units for the current process, at `priority`, waiting for at
    // most maxWait. Answers true when it holds them on return; false when
    // the limit passed, an interrupt or other reactivation cut the wait
    // short, the resource was destroyed, or the units were granted and taken
    // back by a preemption before the process ran again (its interrupt flag
    // then reads preemptedCause): then it holds nothing more. A request of
    // 0 units answers true at once; one of less than 0 or of more than the
    // resource has answers false at once. A limit of 0, less or not a number
    // does not wait. The units are recorded as the current process's, so a
    // call while no process is current (or from a thread other than the
    // current process's) ends the run with a message (exit status 70), even
    // when the units are free. A call from a process of another run, while
    // processes of this resource's run wait in its queue, changes nothing
    // and answers false.
    bool acquire(int n, int priority = 0, double maxWait = forever);

    // The calling process gives back up to n of the units it holds, from its
    // latest grant back (a process holding none gives back nothing); then the
    // queue is served from the front, each served process scheduled at the
    // present time right behind the one served before it, the first right
    // behind the releasing process, which keeps the processor. Answers the
    // units given back. The calling process is the one whose thread holds the
    // processor: the current process, or one that went on running after it
    // passivated as the last scheduled process (its release then schedules
    // the served processes at the present time behind every notice due then,
    // and it hands the processor on at its next hold, passivate or wait, or
    // at the end of its body). From any other thread (a plain thread, a
    // process of another run while processes of this one wait), or for n of
    // 0 or less, it changes nothing and answers 0.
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
    // The grants preempted since creation or the last resetStatistics().
    long long preemptions() const { return preemptions_; }

private:
    struct Request;

    // One grant of units to a process, until given back or preempted.
    struct Grant {
        Process* process;
        // Expired once the process is destroyed.
        std::weak_ptr<const bool> life;
        int units;
        bool is(const Process& p) const { return process == &p && !life.expired(); }
    };
    struct GrantKey {
        int priority;
        std::uint64_t serial;
    };
    // The next grant to preempt first: the least urgent, the latest made
    // among equals.
    struct PreemptionOrder {
        bool operator()(const GrantKey& a, const GrantKey& b) const
        {
            return a.priority != b.priority ? a.priority < b.priority : a.serial > b.serial;
        }
    };
    using Grants = std::map<GrantKey, Grant, PreemptionOrder>;

    GrantKey grant(Process& p, int n, int priority, double queuedAt, bool queued);
    // Takes back one grant (given back or preempted) and forgets it.
    void endGrant(Grants::iterator grant);
    // Takes units from grants less urgent than `priority` when that makes n
    // free; answers whether it did.
    bool preemptFor(const Process& requester, int n, int priority);
    void serveWaiting();
    // The queue's index of the last request of each priority.
    void enqueue(Request& request);
    void forget(const Request& request);

    int units_;
    int available_;
    bool preemptive_;
    Grants grants_;
    // The keys of each holder's grants, in the order made.
    std::unordered_map<const Process*, std::vector<GrantKey>> grantsOf_;
    std::uint64_t nextSerial_ = 0;
    Head waiting_;
    // The last waiting request of each priority, so that a new one is placed
    // without walking the queue.
    std::map<int, Request*> lastOfPriority_;
    // Cleared by the destructor. A served request keeps a share, so that its
    // process can tell when it runs again whether the resource is still there.
    std::shared_ptr<bool> alive_;
    ResourceStatistics statistics_;
    long long preemptions_ = 0;
};

// The current process holds for t, as hold(t) does. Answers the part of t
// that was left when an interrupt cut the hold short, 0 when it held for the
// whole of t (or t was 0, less or not a number, or no process is current).
double holdInterruptibly(double t);

} // namespace sim
