// The independent random stream: its generator and seed mixer against their
// published reference values, and its draws' ranges and distributions.

#include <simulation/drawing.h>
#include <simulation/random_generator.h>
#include <simulation/random_stream.h>

#include "case_name.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>

namespace sim {
namespace {

TEST(RandomStream, IsTheStandardSixtyFourBitMersenneTwister)
{
    // The C++ standard fixes the 10000th value of a default-seeded mt19937_64.
    RandomStream stream;
    std::uint64_t value = 0;
    for (int i = 0; i < 10000; ++i)
        value = stream();
    EXPECT_EQ(value, 9981545732273789042ULL);
}

TEST(RandomStream, DerivedSeedsAreSplitMixOutputs)
{
    // SplitMix64 started at 0 answers these first two values.
    EXPECT_EQ(derivedSeed(0, 0), 0xe220a8397b1dcdafULL);
    EXPECT_EQ(derivedSeed(0, 1), 0x6e789e6aa1b965f4ULL);
    RandomStream a(7, 3);
    std::mt19937_64 reference(derivedSeed(7, 3));
    EXPECT_EQ(a(), reference());
}

TEST(RandomStream, UnitValuesUseTheTopFiftyThreeBits)
{
    RandomStream stream(42);
    std::mt19937_64 reference(42);
    for (int i = 0; i < 100; ++i) {
        std::uint64_t word = reference();
        EXPECT_EQ(stream.unitBelowOne(), static_cast<double>(word >> 11) / 9007199254740992.0);
    }
}

TEST(RandomStream, DrawsStayInTheirRanges)
{
    RandomStream stream(1);
    bool sawLowHalf = false, sawHighHalf = false;
    for (int i = 0; i < 20000; ++i) {
        std::int64_t wide = stream.randint(INT64_MIN, INT64_MAX);
        (wide < 0 ? sawLowHalf : sawHighHalf) = true;
        std::int64_t narrow = stream.randint(9, -3);
        ASSERT_GE(narrow, -3);
        ASSERT_LE(narrow, 9);
        double u = stream.uniform(-DBL_MAX, DBL_MAX);
        ASSERT_TRUE(std::isfinite(u));
        double x = stream.uniform(2, 3);
        ASSERT_GE(x, 2);
        ASSERT_LE(x, 3);
        ASSERT_GE(stream.exponential(1), 0);
    }
    EXPECT_TRUE(sawLowHalf && sawHighHalf);
    EXPECT_EQ(stream.randint(5, 5), 5);
    EXPECT_EQ(stream.exponential(0), HUGE_VAL);
    EXPECT_EQ(stream.poisson(-1), 0);
    EXPECT_EQ(stream.bernoulli(1), 1);
    EXPECT_EQ(stream.bernoulli(0), 0);
}

TEST(RandomStream, IntegerDrawsAreEvenOverASmallRange)
{
    RandomStream stream(5);
    int counts[6] = {};
    const int draws = 60000;
    for (int i = 0; i < draws; ++i)
        ++counts[stream.randint(0, 5)];
    // Each count is binomial(60000, 1/6): sd about 91; 5 sd is far outside chance.
    for (int count : counts)
        EXPECT_NEAR(count, draws / 6, 460);
}

struct MomentCase {
    const char* name;
    double (*draw)(RandomStream&);
    double mean;
    double deviation;
    friend void PrintTo(const MomentCase& c, std::ostream* out) { *out << c.name; }
};

const MomentCase momentCases[] = {
    {"unit", [](RandomStream& s) { return s.unitBelowOne(); }, 0.5, std::sqrt(1.0 / 12)},
    {"exponential", [](RandomStream& s) { return s.exponential(0.5); }, 2, 2},
    {"normal", [](RandomStream& s) { return s.normal(10, 3); }, 10, 3},
    {"poisson_small", [](RandomStream& s) { return static_cast<double>(s.poisson(4)); }, 4, 2},
    {"poisson_large", [](RandomStream& s) { return static_cast<double>(s.poisson(400)); }, 400, 20},
};

class StreamMoments : public ::testing::TestWithParam<MomentCase> {};

TEST_P(StreamMoments, MeanAndDeviationMatch)
{
    const MomentCase& c = GetParam();
    RandomStream stream(2024);
    const int n = 100000;
    double sum = 0, squares = 0;
    for (int i = 0; i < n; ++i) {
        double x = c.draw(stream);
        sum += x;
        squares += x * x;
    }
    double mean = sum / n;
    double deviation = std::sqrt(squares / n - mean * mean);
    // 5 standard errors of the mean; the deviation within 2 %.
    EXPECT_NEAR(mean, c.mean, 5 * c.deviation / std::sqrt(n));
    EXPECT_NEAR(deviation, c.deviation, 0.02 * c.deviation);
}

INSTANTIATE_TEST_SUITE_P(Draws, StreamMoments, ::testing::ValuesIn(momentCases),
                         sim::testing::CaseName{});

// The counts of Poisson draws against the exact probabilities, by Pearson's
// chi-square over cells that each expect at least 20 draws (the tails pooled).
// A normal approximation fails here: it misses the skewness of 1/sqrt(mean).
TEST(RandomStream, PoissonDrawsFollowTheExactDistribution)
{
    for (double mean : {30.0, 31.5, 200.0, 5000.0}) {
        RandomStream stream(77);
        const int n = 200000;
        std::map<long long, int> counts;
        for (int i = 0; i < n; ++i)
            ++counts[stream.poisson(mean)];
        // Cells from the lowest k whose probability reaches 20 / n to the
        // highest, with everything below and above pooled into the ends.
        auto probability = [&](long long k) {
            return std::exp(-mean + static_cast<double>(k) * std::log(mean) - std::lgamma(static_cast<double>(k) + 1));
        };
        long long low = static_cast<long long>(mean);
        while (probability(low - 1) * n >= 20)
            --low;
        long long high = static_cast<long long>(mean);
        while (probability(high + 1) * n >= 20)
            ++high;
        double chiSquare = 0;
        double outside = 1, seen = 0;
        for (long long k = low; k <= high; ++k)
            outside -= probability(k);
        double lowTail = 0;
        for (long long k = 0; k < low; ++k)
            lowTail += probability(k);
        double highTail = outside - lowTail;
        auto cell = [&](double expectedShare, double observed) {
            double expected = expectedShare * n;
            chiSquare += (observed - expected) * (observed - expected) / expected;
            seen += observed;
        };
        int observedLow = 0, observedHigh = 0;
        for (const auto& [k, count] : counts) {
            if (k < low)
                observedLow += count;
            if (k > high)
                observedHigh += count;
        }
        cell(lowTail, observedLow);
        cell(highTail, observedHigh);
        for (long long k = low; k <= high; ++k)
            cell(probability(k), counts.count(k) != 0 ? counts[k] : 0);
        ASSERT_EQ(seen, n);
        // The 0.9999 quantile of chi-square with (cells - 1) degrees of freedom.
        double freedom = static_cast<double>(high - low + 2);
        double bound = boost::math::quantile(boost::math::chi_squared(freedom), 0.9999);
        EXPECT_LT(chiSquare, bound) << "mean " << mean << ", " << freedom << " degrees of freedom";
    }
}

TEST(RandomStream, PoissonAtTheEndsOfItsRange)
{
    RandomStream stream(5);
    EXPECT_EQ(stream.poisson(std::numeric_limits<double>::infinity()), LLONG_MAX);
    EXPECT_EQ(stream.poisson(1e300), LLONG_MAX);
    EXPECT_EQ(stream.poisson(std::nan("")), 0);
    long long near = stream.poisson(1e18);
    EXPECT_NEAR(static_cast<double>(near), 1e18, 1e10);
}

TEST(RandomStream, ExponentialTailReachesBeyondTenMeans)
{
    // e^-10 of the draws lie beyond 10 means: about 9 of 200000. The 15-bit
    // program-wide exponential stops at ln(32766), about 10.4 means.
    RandomStream stream(3);
    int beyond = 0;
    for (int i = 0; i < 200000; ++i)
        beyond += stream.exponential(1) > 10 ? 1 : 0;
    EXPECT_GT(beyond, 0);
}

TEST(RandomStream, WorksWithStandardDistributionsAndLeavesTheProgramGeneratorAlone)
{
    seedRandom(99);
    int expected = rawRandom();
    seedRandom(99);
    RandomStream stream(8);
    std::uniform_int_distribution<int> dice(1, 6);
    for (int i = 0; i < 1000; ++i) {
        int value = dice(stream);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 6);
    }
    EXPECT_EQ(rawRandom(), expected);
}

} // namespace
} // namespace sim
