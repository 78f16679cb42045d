#include <simulation/random_stream.h>

#include "uniform_between.h"

#include <cmath>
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

long long RandomStream::poisson(double mean)
{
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
    double x = std::floor(normal(mean, std::sqrt(mean)) + 0.5);
    if (x < 0)
        return 0;
    if (!(x < 9.2e18))
        return std::numeric_limits<long long>::max();
    return static_cast<long long>(x);
}

} // namespace sim
