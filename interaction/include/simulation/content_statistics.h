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
    explicit ContentStatistics(double contents);

    // The store's or level's events; Store and Level call them.
    void contentsChanged(double contents) { contents_.set(contents); }
    void requestQueued(bool get) { (get ? getters_ : putters_).add(1); }
    void requestServed(bool get, double queuedAt, bool queued);
    void requestGaveUp(bool get);
    // Starts every figure again from now (after a warm-up), keeping the
    // contents and the waiters as they are.
    void reset();

    const TimeWeighted& contents() const { return contents_; }
    const TimeWeighted& getters() const { return getters_; }
    const TimeWeighted& putters() const { return putters_; }
    // The waits of the gets served, and of the puts served.
    const Tally& getterWaits() const { return getWaits_; }
    const Tally& putterWaits() const { return putWaits_; }
    [[deprecated("read getterWaits(), beside getters()")]] const Tally& getWaits() const { return getWaits_; }
    [[deprecated("read putterWaits(), beside putters()")]] const Tally& putWaits() const { return putWaits_; }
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
