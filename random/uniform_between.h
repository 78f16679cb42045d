#pragma once

// The value between a and b that a unit draw u stands for, shared by the
// program-wide generator's uniform() and RandomStream::uniform().

#include <cmath>

namespace sim::detail {

inline double uniformBetween(double a, double b, double u)
{
    double width = b - a;
    double x = a + u * width;
    if (std::isinf(width) && std::isfinite(a) && std::isfinite(b)) {
        // b - a is beyond the largest double although both ends are finite:
        // weight the ends instead, which never leaves the finite range.
        x = a * (1 - u) + b * u;
    }
    // Rounding can put a + u * (b - a) a hair beyond an end; the value stays
    // between the bounds.
    double low = std::fmin(a, b);
    double high = std::fmax(a, b);
    if (x < low)
        x = low;
    if (x > high)
        x = high;
    return x;
}

} // namespace sim::detail
