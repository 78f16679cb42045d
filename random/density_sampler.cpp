#include <simulation/density_sampler.h>
#include <simulation/drawing.h>

#include <cmath>
#include <limits>

namespace sim {

double DensitySampler::findMaximum() const
{
    double step = (upper - lower) / 10000;
    double best = 0;
    double x = lower;
    while (x <= upper) {
        double d = density(x);
        if (d > best)
            best = d;
        double next = x + step;
        // A step that vanishes against x would leave the scan on one point.
        if (!(next > x))
            next = std::nextafter(x, std::numeric_limits<double>::infinity());
        // Only an infinite x cannot move at all.
        if (!(next > x))
            break;
        x = next;
    }
    return best;
}

double DensitySampler::draw() const
{
    for (long attempt = 0; attempt < attemptLimit; ++attempt) {
        double x = uniform(lower, upper);
        double y = uniform(0, maxDensity);
        if (!(density(x) < y))
            return x;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace sim
