// Exponential, Poisson and normal draws.

#include <simulation/drawing.h>

#include <climits>
#include <cmath>
#include <limits>

namespace sim {

double exponential(double rate)
{
    double u = unitUpToOne();
    // ln(0) is not finite: a unit value of 0 is drawn again.
    while (u == 0)
        u = unitUpToOne();
    if (!(rate > 0))
        return std::numeric_limits<double>::infinity();
    return -std::log(u) / rate;
}

namespace {

// Above about 745, exp(-mean) is 0 and the product method never ends; there a
// Poisson count is very nearly normal with variance equal to its mean.
int largePoisson(double mean)
{
    double x = std::floor(normal(mean, std::sqrt(mean)) + 0.5);
    // Also catches not-a-number, which an infinite mean yields when the sum of
    // the unit values is exactly 6 (0 times infinity).
    if (!(x < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return x < 0 ? 0 : static_cast<int>(x);
}

} // namespace

int poisson(double mean)
{
    double limit = std::exp(-mean);
    if (limit == 0)
        return largePoisson(mean);
    double product = unitBelowOne();
    int count = 0;
    while (product >= limit) {
        product = product * unitBelowOne();
        ++count;
    }
    return count;
}

double normal(double mean, double deviation)
{
    double sum = 0;
    for (int k = 0; k < 12; ++k)
        sum = unitUpToOne() + sum;
    sum = sum - 6;
    return sum * deviation + mean;
}

} // namespace sim
