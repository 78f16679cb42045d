#pragma once

#include <simulation/config.h>

#include <cstdint>

namespace sim {

// A tally of observations: their count, mean, variance, minimum and maximum.
// The mean and the sum of squared deviations are updated one observation at a
// time (Welford's method), which stays accurate where the textbook formula
// sum(x^2) - n * mean^2 cancels to noise: a million values near 1e9 that differ
// by units still give their variance to many digits.
//
// With no observation the count is 0 and the mean, variance, minimum and
// maximum are not-a-number. A not-a-number observation is counted and makes
// the mean and variance not-a-number, as it would any sum.
class Tally {
public:
    void add(double x);
    // Forgets every observation, as after construction (for a warm-up).
    void reset();

    std::int64_t count() const { return count_; }
    double mean() const;
    // The sample variance, divided by count - 1; 0 for one observation.
    double variance() const;
    double standardDeviation() const;
    double min() const;
    double max() const;

private:
    std::int64_t count_ = 0;
    double mean_ = 0;
    double squaredDeviations_ = 0;
    double min_ = 0;
    double max_ = 0;
};

} // namespace sim
