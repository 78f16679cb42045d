#include <simulation/random_stream.h>

#include "uniform_between.h"

#include <cmath>
#include <limits>
#include <utility>

namespace sim {

std::uint64_t mixSeed(std::uint64_t x)
{
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::uint64_t derivedSeed(std::uint64_t base, std::uint64_t stream)
{
    // SplitMix64 adds the golden-ratio increment to its state before every output.
    return mixSeed(base + (stream + 1) * 0x9e3779b97f4a7c15ULL);
}

RandomStream::RandomStream(std::uint64_t seed)
    : engine_(seed)
{
}

RandomStream::RandomStream(std::uint64_t base, std::uint64_t stream)
    : engine_(derivedSeed(base, stream))
{
}

double RandomStream::unitBelowOne()
{
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

double RandomStream::uniform(double a, double b)
{
    return detail::uniformBetween(a, b, unitBelowOne());
}

std::int64_t RandomStream::randint(std::int64_t a, std::int64_t b)
{
    if (b < a)
        std::swap(a, b);
    // The number of values less one, in unsigned arithmetic, where it cannot overflow.
    std::uint64_t span = static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
    std::uint64_t word = engine_();
    if (span != max()) {
        std::uint64_t width = span + 1;
        // 2^64 mod width: the words below it are drawn again, so that the
        // words kept are a whole multiple of width and each value is as likely.
        std::uint64_t rejected = (0 - width) % width;
        while (word < rejected)
            word = engine_();
        word %= width;
    }
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + word);
}

int RandomStream::bernoulli(double p)
{
    return unitBelowOne() < p ? 1 : 0;
}

double RandomStream::exponential(double rate)
{
    double u = unitBelowOne();
    if (!(rate > 0))
        return std::numeric_limits<double>::infinity();
    return -std::log1p(-u) / rate;
}

double RandomStream::normal(double mean, double deviation)
{
    for (;;) {
        double x = 2 * unitBelowOne() - 1;
        double y = 2 * unitBelowOne() - 1;
        double s = x * x + y * y;
        if (s > 0 && s < 1)
            return mean + deviation * x * std::sqrt(-2 * std::log(s) / s);
    }
}

namespace {

// ln(k!) for k >= 0: sums of logarithms below 10, Stirling's series with
// five terms above (an error of about 1e-14 at most). Computed here rather than with lgamma,
// which writes the global signgam and may differ between C libraries.
double logFactorial(double k)
{
    if (k < 10) {
        double sum = 0;
        for (double i = 2; i <= k; ++i)
            sum += std::log(i);
        return sum;
    }
    static const double coefficients[] = {8.333333333333333e-02, -2.777777777777778e-03, 7.936507936507937e-04,
                                          -5.952380952380952e-04, 8.417508417508418e-04};
    double x = k + 1;
    double inverseSquare = 1 / (x * x);
    double series = 0;
    for (int i = 4; i >= 0; --i)
        series = series * inverseSquare + coefficients[i];
    series /= x;
    return series + (x - 0.5) * std::log(x) - x + 0.91893853320467274178; // ln(sqrt(2 pi))
}

} // namespace

long long RandomStream::poisson(double mean)
{
    constexpr double beyondLongLong = 9223372036854775808.0; // 2^63
    if (!(mean > 0))
        return 0;
    if (mean < 30) {
        double limit = std::exp(-mean);
        double product = unitBelowOne();
        long long count = 0;
        while (product >= limit) {
            product *= unitBelowOne();
            ++count;
        }
        return count;
    }
    if (!(mean < beyondLongLong))
        return std::numeric_limits<long long>::max();
    // Hoermann's transformed rejection with squeeze (PTRS, 1993): a candidate
    // from a transformed uniform, accepted at once inside the squeeze, else
    // by comparing with the exact probability. Exact, and about 1.1 pairs of
    // words per draw whatever the mean.
    const double root = std::sqrt(mean);
    const double logMean = std::log(mean);
    const double b = 0.931 + 2.53 * root;
    const double a = -0.059 + 0.02483 * b;
    const double inverseAlpha = 1.1239 + 1.1328 / (b - 3.4);
    const double squeeze = 0.9277 - 3.6224 / (b - 2);
    for (;;) {
        double u = unitBelowOne() - 0.5;
        double v = 1 - unitBelowOne(); // in (0, 1]: its logarithm is finite
        double us = 0.5 - std::abs(u);
        double k = std::floor((2 * a / us + b) * u + mean + 0.43);
        if (us >= 0.07 && v <= squeeze)
            return k < beyondLongLong ? static_cast<long long>(k) : std::numeric_limits<long long>::max();
        if (k < 0 || (us < 0.013 && v > us))
            continue;
        if (std::log(v) + std::log(inverseAlpha) - std::log(a / (us * us) + b) <=
            -mean + k * logMean - logFactorial(k))
            return k < beyondLongLong ? static_cast<long long>(k) : std::numeric_limits<long long>::max();
    }
}

} // namespace sim
