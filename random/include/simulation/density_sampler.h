#pragma once

#include <simulation/config.h>

namespace sim {

// Draws values from a distribution given by its density on [lower, upper], by
// rejection under the constant ceiling maxDensity. A model derives a class,
// supplies density(x), and sets lower, upper and (before the first draw)
// maxDensity; all three start at 0.
class DensitySampler {
public:
    // A draw gives up after this many rejected attempts in a row.
    static constexpr long attemptLimit = 1'000'000;

    // A sampler may be destroyed through a pointer to this base.
    virtual ~DensitySampler() = default;

    // The density at x; it need not be normalised and must not be negative on
    // [lower, upper].
    virtual double density(double x) const = 0;

    // The largest density found on a grid of about 10001 points over
    // [lower, upper], or 0 when none is above 0. The grid starts at lower and
    // advances by (upper - lower) / 10000, added again at each point, so rounding
    // accumulates and upper itself may be left out. Changes nothing.
    // Where the addition cannot move x (lower equal to upper, or a step too
    // small against x), x moves to the next double instead, so the scan always
    // ends: lower equal to upper evaluates that one point. With lower above
    // upper, or a bound that is not a number, nothing is evaluated and the
    // result is 0.
    double findMaximum() const;

    // A value from lower to upper, in proportion to the density where it stays
    // below maxDensity: x = uniform(lower, upper), then y = uniform(0, maxDensity),
    // accepted when density(x) is at least y, else a fresh attempt. Each attempt
    // takes two unit values, x first.
    // An attempt is accepted whenever y is 0, about one attempt in 16384, as
    // long as the density is not negative where x falls. A draw that can accept
    // nothing (a density below 0 throughout) therefore stops after attemptLimit
    // rejections in a row and answers not-a-number.
    double draw() const;

    // The lower end of the values drawn.
    double lower = 0;
    // The upper end of the values drawn.
    double upper = 0;
    // The ceiling of the rejection, set before the first draw. A draw
    // follows the density only where the density stays below it;
    // findMaximum() finds one.
    double maxDensity = 0;
};

} // namespace sim
