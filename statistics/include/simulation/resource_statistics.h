#pragma once

#include <simulation/config.h>

#include <simulation/tally.h>
#include <simulation/time_weighted.h>

namespace sim {

// What a counted resource records about its use, from its creation or the
// last reset: the units in use over time, the processes waiting for units over
// time, each granted request's wait, and the number of requests granted.
//
// A request "waits" from the moment acquire finds too few units until it gets
// them; a request served at once waits 0. Units given back beyond those taken
// count as negative use.
class ResourceStatistics {
public:
    // The figures of a resource of `units` units, from now: none in use,
    // nobody waiting.
    explicit ResourceStatistics(int units);

    // A request found too few units and waits. This and the calls below are
    // the resource's events; Resource calls them.
    void requestQueued() { queueLength_.add(1); }
    // n units granted to a request, which waited since queuedAt when queued
    // and was served at once otherwise: its wait is recorded.
    void requestGranted(int n, double queuedAt, bool queued);
    // A grant that resumes a service already counted (a priority resource's
    // holder served again after a preemption): the units in use and, for a
    // queued request, the queue change as for a grant, but the request is
    // not served again: neither served() nor waits() counts it.
    void requestResumed(int n, bool queued);
    // n units given back: they are no longer in use.
    void unitsReleased(int n) { inUse_.add(-static_cast<double>(n)); }
    // A queued request with a limit that left the queue without its units.
    void requestGaveUp()
    {
        queueLength_.add(-1);
        gaveUp_.increment();
    }
    // Starts every figure again from now (after a warm-up), keeping the units
    // in use and the processes waiting as they are.
    void reset();

    // The mean units in use divided by the units the resource started with
    // (not-a-number when it started with none).
    double utilisation() const;
    // The units in use over time.
    const TimeWeighted& unitsInUse() const { return inUse_; }
    // The time-average number of processes waiting for units.
    double meanQueueLength() const { return queueLength_.mean(); }
    // The number of processes waiting for units over time.
    const TimeWeighted& queueLength() const { return queueLength_; }
    // The waits of the requests granted, served at once included.
    const Tally& waits() const { return waits_; }
    // The number of requests granted: the count of waits().
    long long served() const { return waits_.count(); }
    // The requests with a limit that gave up waiting (limit, interrupt, any
    // other reactivation).
    long long gaveUp() const { return gaveUp_.count(); }

private:
    int units_;
    TimeWeighted inUse_;
    TimeWeighted queueLength_;
    Tally waits_;
    Counter gaveUp_;
};

} // namespace sim
