#pragma once

#include <simulation/config.h>

#include <simulation/tally.h>
#include <simulation/time_weighted.h>

namespace sim {

// What a store or a level records from its creation or the last reset: its
// contents over time (items stored, or the amount), the processes waiting to
// get and to put over time, the wait of each request served (0 for one
// served at once), and the requests that gave up waiting.
//
// A request waits from the moment it finds it cannot be served until it is;
// one that gives up (limit, interrupt, any other reactivation) leaves the
// count of waiters then and is counted as given up. A request refused at
// once (a limit of 0, a bad amount) is not counted at all.
class ContentStatistics {
public:
    // The figures of a store or a level that holds `contents` now, with
    // nobody waiting.
    explicit ContentStatistics(double contents);

    // The contents are now `contents`. This and the calls below are the
    // store's or level's events; Store and Level call them.
    void contentsChanged(double contents) { contents_.set(contents); }
    // A get (get true) or a put cannot be served now and waits.
    void requestQueued(bool get) { (get ? getters_ : putters_).add(1); }
    // A get or a put is served, after waiting since queuedAt when queued:
    // its wait is recorded (0 when served at once).
    void requestServed(bool get, double queuedAt, bool queued);
    // A waiting get or put gave up: it leaves the waiters and counts as
    // given up.
    void requestGaveUp(bool get);
    // Starts every figure again from now (after a warm-up), keeping the
    // contents and the waiters as they are.
    void reset();

    // The contents over time: the items stored, or the amount.
    const TimeWeighted& contents() const { return contents_; }
    // The number of processes waiting to get, over time.
    const TimeWeighted& getters() const { return getters_; }
    // The number of processes waiting to put, over time.
    const TimeWeighted& putters() const { return putters_; }
    // The waits of the gets served.
    const Tally& getterWaits() const { return getWaits_; }
    // The waits of the puts served.
    const Tally& putterWaits() const { return putWaits_; }
    // The waits of the gets served, under the name getterWaits() replaces.
    [[deprecated("read getterWaits(), beside getters()")]] const Tally& getWaits() const { return getWaits_; }
    // The waits of the puts served, under the name putterWaits() replaces.
    [[deprecated("read putterWaits(), beside putters()")]] const Tally& putWaits() const { return putWaits_; }
    // The requests that gave up waiting.
    long long gaveUp() const { return gaveUp_.count(); }

private:
    TimeWeighted contents_;
    TimeWeighted getters_;
    TimeWeighted putters_;
    Tally getWaits_;
    Tally putWaits_;
    Counter gaveUp_;
};

} // namespace sim
