#include <simulation/drawing.h>
#include <simulation/histogram.h>

#include <limits>

namespace sim {

namespace {

// Adds two ints modulo 2^32: counts can be driven past the int range with
// large n, which must not be undefined behaviour.
int wrappingAdd(int a, int b)
{
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

// a - b modulo 2^32; negating b itself would be undefined for INT_MIN.
int wrappingSubtract(int a, int b)
{
    return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

} // namespace

Histogram::Histogram()
    : dirty(1)
    , total(0)
    , binCount(0)
{
    limits.fill(0);
    counts.fill(0);
    frequencies.fill(0);
    probabilities.fill(0);
}

int Histogram::regularBins() const
{
    if (binCount < 0)
        return 0;
    if (binCount > capacity - 1)
        return capacity - 1;
    return binCount;
}

void Histogram::add(double x, int n)
{
    dirty = 1;
    // regularBins() is never negative, so it serves as an index directly.
    auto bins = static_cast<std::size_t>(regularBins());
    std::size_t i = 0;
    // A value equal to an upper limit stays in the lower bin.
    while (i < bins && x > limits[i + 1])
        ++i;
    counts[i] = wrappingAdd(counts[i], n);
    total = wrappingAdd(total, n);
}

void Histogram::computeFrequencies()
{
    auto bins = static_cast<std::size_t>(regularBins());
    for (std::size_t i = 0; i <= bins; ++i)
        frequencies[i] = static_cast<double>(counts[i]) / total;
}

double Histogram::draw()
{
    auto bins = static_cast<std::size_t>(regularBins());
    if (dirty != 0) {
        // The overflow bin is left out of the divisor, so the regular bins'
        // probabilities sum to 1.
        int regularTotal = wrappingSubtract(total, counts[bins]);
        for (std::size_t i = 0; i < bins; ++i)
            probabilities[i] = static_cast<double>(counts[i]) / regularTotal;
    }
    dirty = 0;
    double u = unitBelowOne();
    if (bins == 0)
        return std::numeric_limits<double>::quiet_NaN();

    std::size_t i = 0;
    double c = probabilities[0];
    // u stays below 1, so with consistent counts the walk ends inside the
    // regular bins; the bound only keeps inconsistent counts from running off.
    while (c < u && i < bins - 1) {
        ++i;
        c = c + probabilities[i];
    }
    double below = c - probabilities[i];
    // Only bin 0 can be chosen with probability 0, and only for u = 0.
    if (probabilities[i] == 0)
        return limits[0];
    double d = (u - below) / probabilities[i];
    return limits[i] + (limits[i + 1] - limits[i]) * d;
}

} // namespace sim
