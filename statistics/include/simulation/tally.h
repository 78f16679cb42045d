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
// No intermediate result overflows while the answer is a double: a deviation
// too large for a double (1e308 against -1e308) is formed from halves, and
// once the squared deviations pass what a double holds they are kept scaled
// by a power of two. So the mean of finite observations is always finite and
// between the minimum and the maximum, the variance is never negative, and a
// variance beyond the largest double answers +infinity while its standard
// deviation, when a double holds it, is still given ({1e308, -1e308}: mean
// 0, variance +infinity, deviation about 1.414e308).
//
// Observations that are not finite:
// - +infinity or -infinity is counted; the mean becomes that infinity
//   (not-a-number when both signs were seen), and the variance and deviation
//   are not-a-number: a spread about an infinite mean has no value. The
//   minimum and maximum take infinities as any value.
// - not-a-number is counted and makes the mean, variance and deviation
//   not-a-number, as it would any sum. The minimum and maximum are those of
//   the observations that are numbers (not-a-number when there is none).
//
// With no observation the count is 0 and the mean, variance, minimum and
// maximum are not-a-number.
class Tally {
public:
    // Counts the observation x.
    void add(double x);
    // Forgets every observation, as after construction (for a warm-up).
    void reset();

    // The number of observations, those that are not finite included.
    std::int64_t count() const { return count_; }
    // The mean of the observations.
    double mean() const;
    // The sample variance, divided by count - 1; 0 for one finite observation.
    double variance() const;
    // The sample standard deviation, the square root of variance().
    double standardDeviation() const;
    // The smallest observation that is a number.
    double min() const;
    // The largest observation that is a number.
    double max() const;

private:
    // The sum of squared deviations is squaredDeviations_ * 2^(2 * scale_).
    void addFinite(double x);

    std::int64_t count_ = 0;
    // The observations that are finite, and the ones that are not.
    std::int64_t finite_ = 0;
    std::int64_t positiveInfinite_ = 0;
    std::int64_t negativeInfinite_ = 0;
    std::int64_t notANumber_ = 0;
    double mean_ = 0;
    double squaredDeviations_ = 0;
    int scale_ = 0;
    double min_ = 0;
    double max_ = 0;
};

} // namespace sim
