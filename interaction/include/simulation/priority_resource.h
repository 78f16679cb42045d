#pragma once

#include <simulation/config.h>

#include <simulation/head.h>
#include <simulation/priority.h>
#include <simulation/resource_statistics.h>
#include <simulation/tally.h>
#include <simulation/wait_entry.h>
#include <simulation/watched.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sim {

// The interrupt cause with which a preemptive resource takes its units back.
inline constexpr int preemptedCause = -1;

// What a priority resource records for the requests of one priority, from
// its creation or the last resetStatistics(). A customer is counted once
// however often it is preempted: its first grant serves it, and each grant
// after a preemption resumes it.
class PriorityClassStatistics {
public:
    // Each customer's wait for its first grant (0 when served at once).
    const Tally& waits() const { return waits_; }
    // The customers served: the grants that did not resume a preempted
    // service.
    long long served() const { return waits_.count(); }
    // The wait of each grant that resumed a preempted service.
    const Tally& resumeWaits() const { return resumeWaits_; }
    // The grants that resumed a preempted service.
    long long resumed() const { return resumeWaits_.count(); }
    // The grants of this priority taken back by more urgent requests.
    long long preemptions() const { return preemptions_; }
    // The requests of this priority that gave up waiting.
    long long gaveUp() const { return gaveUp_; }

private:
    // The resource records the figures.
    friend class PriorityResource;
    Tally waits_;
    Tally resumeWaits_;
    long long preemptions_ = 0;
    long long gaveUp_ = 0;
};

// What PriorityResource::use() answers about one service.
struct ServiceOutcome {
    // How a service ended.
    enum class End {
        // The whole service was given.
        completed,
        // The waiting limit was used up while the customer waited for units
        // (or a limit of 0 met units that were not free).
        gaveUp,
        // An interrupt other than a preemption, or any other reactivation,
        // cut a wait or the service short; interrupted() and
        // interruptCause() tell which interrupt, if one.
        interrupted,
        // The request could never be served: units below 1 or above the
        // resource's, or a service time below 0, infinite or not a number.
        refused,
        // The resource was destroyed during the call.
        resourceGone,
    };
    // How this service ended.
    End end = End::refused;
    // The part of the service not given; 0 when completed.
    double remaining = 0;
    // The time spent waiting for units, over every wait: the first and
    // those after each preemption.
    double waited = 0;
    // How often the customer's units were taken back by a more urgent
    // request.
    int preemptions = 0;

    // Whether the whole service was given.
    bool completed() const { return end == End::completed; }
};

// A counted resource whose queue is ordered by priority (see Priority): a
// larger value is more urgent, and equal priorities keep their order of
// arrival. The queue is served strictly from the front: a request waits
// while one ahead of it waits, even when its own units are free.
//
// The resource knows who holds how many units, grant by grant: each request
// served is one grant, at the request's priority. A preemptive one also lets
// a request that cannot be served take the units of grants of lower
// priority, when together with the free units they suffice: it takes them
// from the least urgent grant first (the latest among equals), each grant
// losing all its units and its holder being interrupted with preemptedCause.
// The requester takes what it asked for, and units freed beyond that serve
// the queue from the front at once, as a release does. Only a request
// preempts: a waiting request is served by releases (and by units left over
// from a preemption), and does not preempt when it comes to the front.
//
// use() is the whole service of a customer in one call: it waits for units,
// holds them for the service time and gives them back, and when it is
// preempted it waits again and goes on with what was left, until the service
// is done. A model that writes the loop itself (acquire, holdInterruptibly,
// acquire again after a preemption) gets the same figures: the grant that a
// preempted holder gets next is the resumption of its service, not a new
// customer, so served() counts customers. A process preempted that never
// asks again, and later asks as a new customer, has that request counted as
// the resumption; use() never mistakes one for the other.
//
// A holder should release its units before it is destroyed. The units of one
// destroyed without releasing stay taken, as with a Resource: preemption
// passes that holder by, and no process made later counts as holding them.
// A holder destroyed inside use() gives its units back as its body unwinds.
// Used only by the running process; it needs no lock.
class PriorityResource {
public:
    // A resource of `units` units, preemptive or not, whose queue is named
    // `name`. A count of units below 0 is 0.
    explicit PriorityResource(int units, bool preemptive = false, std::string name = "PriorityResource");
    // Ends every wait on it, in queue order, scheduling the waiters as a
    // release would; each of those requests answers false. A request served
    // before and whose process has not run since still answers true.
    ~PriorityResource();

    // Not copied: its holders and waiters belong to this very resource.
    PriorityResource(const PriorityResource&) = delete;
    // Not assigned: its holders and waiters belong to this very resource.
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
    // and answers false. Like every waiting operation it clears the
    // interrupt flag as it begins (see Process::interrupted()).
    bool acquire(int n, Priority priority = {}, double maxWait = forever);
    // The same at the default priority, with a limit: `acquire(1, 5.0)`
    // waits for at most 5, as Resource::acquire(1, 5.0) does.
    bool acquire(int n, double maxWait) { return acquire(n, Priority{}, maxWait); }
    // The same with the priority as a bare int, which reads as a limit on a
    // Resource: `acquire(1, 5)` still takes 5 as a priority, with a
    // deprecation warning, for this release; once this form is gone it will
    // read as a limit here too.
    [[deprecated("a bare int here is a priority but a waiting limit on a Resource: write acquire(n, Priority{p}, "
                 "maxWait)")]]
    bool acquire(int n, int priority, double maxWait = forever)
    {
        return acquire(n, Priority{priority}, maxWait);
    }

    // The current process's whole service: it takes n units at `priority`,
    // holds them for serviceTime and gives them back. When a more urgent
    // request takes the units back, the customer waits for them again (at
    // the same priority) and then holds for what was left of its service,
    // as often as it takes. maxWait limits the time spent waiting in all,
    // over every wait; when it runs out in a wait, the customer gives up
    // with what was left undone. The answer says how it ended, what was
    // left, how long it waited and how often it was preempted.
    //
    // However it ends, the process holds none of these units on return.
    // Preemptions are the call's own business: they are counted in the
    // answer, and their interrupts are not left in the interrupt flag. Any
    // other interrupt that came during the call is left in it: one that
    // came while the customer waited, or before it ran after a grant, or
    // while it held the units, ends the call (End::interrupted, the units
    // given back); one that came at the very moment the service ended leaves
    // it completed. A service of 0
    // waits for the units and gives them back at once. A bad request (units
    // below 1 or above the resource's, a service time below 0, infinite or
    // not a number) is refused at once with nothing done. The same misuse as
    // for acquire ends the run (exit status 70). The process destroyed while
    // it holds the units gives them back as its body unwinds; a resource
    // destroyed during the call ends it with End::resourceGone.
    ServiceOutcome use(int n, double serviceTime, Priority priority = {}, double maxWait = forever);

    // The calling process gives back up to n of the units it holds, from its
    // latest grant back (a process holding none gives back nothing). Then the
    // queue is served from the front, each served process scheduled at the
    // present time right behind the one served before it, the first right
    // behind the releasing process, which keeps the processor. Answers the
    // units given back: fewer than n when a preemption took some (a
    // Resource, which keeps no holders, answers nothing; a call that ignores
    // the answer reads the same on both). The calling process is the one
    // whose thread holds the processor: the current process, or one that
    // went on running after it passivated as the last scheduled process (its
    // release then schedules the served processes at the present time behind
    // every notice due then, and it hands the processor on at its next hold,
    // passivate or wait, or at the end of its body). From any other thread (a
    // plain thread, a process of another run while processes of this one
    // wait), or for n of 0 or less, it changes nothing and answers 0.
    int release(int n);

    // The units free now.
    int available() const { return available_; }
    // The units that the resource has, free or held.
    int units() const { return units_; }
    // Whether a request may take the units of less urgent grants.
    bool preemptive() const { return preemptive_; }
    // The units that p holds now.
    int held(const Process& p) const;
    // The processes waiting, most urgent first.
    const Head& waiting() const { return waiting_; }

    // Utilisation, queue length, waits, customers served and requests given
    // up, as a counted resource records them. A customer is served once
    // however often it is preempted (its waits() are those for its first
    // grant); units taken back by preemption count as released then. From
    // creation or the last resetStatistics().
    const ResourceStatistics& statistics() const { return statistics_; }
    // The same figures for the requests of one priority; all zero for a
    // priority not seen.
    const PriorityClassStatistics& statistics(Priority priority) const;
    // The figures of every priority seen, least urgent first.
    const std::map<Priority, PriorityClassStatistics>& priorityClasses() const { return classes_; }
    // Starts every figure again from now (after a warm-up): the resource's,
    // those of the priorities, which are forgotten, and the preemptions.
    void resetStatistics();
    // The grants preempted since creation or the last resetStatistics().
    long long preemptions() const { return preemptions_; }

    // The units in use, for watchers such as a TimeSeries. It and the number
    // of requests waiting change as statistics() records.
    Watched& watchUnitsInUse() { return unitsInUseWatched_; }
    // The number of requests waiting, for watchers.
    Watched& watchQueueLength() { return queueLengthWatched_; }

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

    // How one request ended.
    enum class RequestEnd {
        granted,
        // Granted while it waited and taken back by a preemption before its
        // process ran.
        takenBack,
        // Not served, the resource still there.
        notServed,
        // The resource was destroyed while it waited.
        gone,
    };
    struct RequestResult {
        RequestEnd end;
        GrantKey key{0, 0};
    };
    // A request of a process that the caller has checked, with n between 1
    // and the units; `resuming` when it resumes a preempted service.
    RequestResult request(Process& self, int n, int priority, double maxWait, bool resuming);
    // Whether p's next grant resumes a preempted service; forgets it.
    bool takeResumption(const Process& p);

    GrantKey grant(Process& p, int n, int priority, double queuedAt, bool queued, bool resuming);
    // Takes back one grant (given back or preempted) and forgets it.
    void endGrant(Grants::iterator grant);
    // Gives back the whole of one grant of the calling process (use()'s),
    // and serves the queue; nothing when it is gone.
    void returnGrant(const GrantKey& key, const Process& holder);
    // Takes units from grants less urgent than `priority` when that makes n
    // free; answers whether it did.
    bool preemptFor(const Process& requester, int n, int priority);
    void serveWaiting();
    // The queue's index of the last request of each priority.
    void enqueue(Request& request);
    void forget(Request& request);
    PriorityClassStatistics& classOf(int priority) { return classes_[Priority{priority}]; }
    void unitsChanged() { unitsInUseWatched_.changed(statistics_.unitsInUse().value()); }
    void queueChanged() { queueLengthWatched_.changed(statistics_.queueLength().value()); }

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
    // The holders preempted whose next grant resumes their service.
    std::unordered_map<const Process*, std::weak_ptr<const bool>> preempted_;
    // Cleared by the destructor. A served request keeps a share, so that its
    // process can tell when it runs again whether the resource is still there.
    std::shared_ptr<bool> alive_;
    ResourceStatistics statistics_;
    std::map<Priority, PriorityClassStatistics> classes_;
    long long preemptions_ = 0;
    Watched unitsInUseWatched_;
    Watched queueLengthWatched_;
};

// The current process holds for t and answers what was left of it: see
// Process::holdInterruptibly, which this calls.
[[deprecated("call the process's own holdInterruptibly(t), beside its hold(t)")]]
double holdInterruptibly(double t);

} // namespace sim
