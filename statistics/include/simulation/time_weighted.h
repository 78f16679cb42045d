#pragma once

#include <simulation/config.h>

namespace sim {

// A level that changes at moments of simulated time (a queue length, the
// units in use) and its time average: the integral of the level over time,
// divided by the time since the collector started (or was last reset).
//
// Time is read from sim::time(), the simulated time of the running
// simulation, whenever the level changes or an average is asked for. A change
// reported at a time earlier than the last one (there is none in a correct
// run) counts as made at the last one: no interval is ever negative.
//
// Levels at the edges of the doubles:
// - A level held for no time adds nothing, whatever it is: an infinite level
//   set and changed at one moment leaves the integral as it was.
// - An infinite level held for some time makes the integral and the mean that
//   infinity (not-a-number when both signs were held); a level that is not a
//   number held for some time makes them not-a-number.
// - Finite levels whose integral passes what a double holds (1e308 for two
//   time units) give an integral of +-infinity, but their mean, which lies
//   between the lowest and the highest level, is still given (1e308).
// - The minimum and the maximum are those of the levels that are numbers
//   (not-a-number while there has been none).
class TimeWeighted {
public:
    // Starts now, at the given level.
    explicit TimeWeighted(double initial = 0);

    // The level becomes value from now on.
    void set(double value);
    // The level changes by delta from now on.
    void add(double delta) { set(level_ + delta); }
    // Starts again from now, keeping the present level (for a warm-up).
    void reset();

    // The present level.
    double value() const { return level_; }
    // The integral of the level from the start to now.
    double integral() const;
    // The integral divided by the time since the start; the present level
    // when no time has passed.
    double mean() const;
    // The lowest level since the start.
    double min() const;
    // The highest level since the start.
    double max() const;

private:
    // The time that has passed since `since`, never negative.
    double elapsedSince(double since) const;
    // Takes the present level into the extremes and the finiteness.
    void observeLevel();

    double level_;
    double start_;
    double lastChange_;
    double integral_ = 0;
    // The integral, every level and interval scaled by 2^-600, for the mean
    // of finite levels whose integral has passed what a double holds.
    double scaledIntegral_ = 0;
    // Whether every level since the start has been finite.
    bool finiteLevels_ = true;
    // Whether a level since the start has been a number (min_ and max_ hold).
    bool hasNumber_ = false;
    double min_ = 0;
    double max_ = 0;
};

// A count of events (arrivals, services) since the start or the last reset,
// and their rate per unit of simulated time.
//
// The count saturates, it never wraps: an increment that would take it past
// LLONG_MAX leaves it at LLONG_MAX (and a negative one that would take it
// below LLONG_MIN leaves it at LLONG_MIN); saturated() tells that this
// happened since the start or the last reset.
class Counter {
public:
    // A count of 0, the rate's time starting now.
    Counter();

    // Adds n to the count, which stops at its bounds (see above).
    void increment(long long n = 1);
    // Back to 0, starting the rate's time from now (for a warm-up).
    void reset();

    // The events counted since the start or the last reset.
    long long count() const { return count_; }
    // Whether an increment since the start or the last reset was cut short at
    // LLONG_MAX or LLONG_MIN: the count is then a bound, not the count.
    bool saturated() const { return saturated_; }
    // The count divided by the simulated time since the start; not-a-number
    // when no time has passed.
    double rate() const;

private:
    long long count_ = 0;
    bool saturated_ = false;
    double start_;
};

} // namespace sim
