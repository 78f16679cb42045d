// The integer and unit draws that every other draw is built from.

#include <simulation/drawing.h>
#include <simulation/random_generator.h>

#include "uniform_between.h"

namespace sim {

int randomBelow(int n)
{
    // Draw first, so that every call takes its one value whatever n is.
    int r = rawRandom();
    if (n <= 0)
        return 0;
    return r % n;
}

// Both unit draws reduce the raw value modulo 32767, so a raw 32767 gives 0;
// they differ only in the divisor, which decides whether 1 can occur.
double unitBelowOne()
{
    return randomBelow(32767) / 32767.0;
}

double unitUpToOne()
{
    return randomBelow(32767) / 32766.0;
}

double square(double x)
{
    return x * x;
}

int bernoulli(double p)
{
    int r = randomBelow(100);
    return 100 * p > r ? 1 : 0;
}

int randint(int a, int b)
{
    int low = a <= b ? a : b;
    int high = a <= b ? b : a;
    // The width of two arbitrary ints can exceed int; a remainder below it,
    // added to low, never passes high.
    long long width = static_cast<long long>(high) - low + 1;
    long long r = rawRandom();
    return static_cast<int>(low + r % width);
}

double uniform(double a, double b)
{
    return detail::uniformBetween(a, b, unitUpToOne());
}

} // namespace sim
