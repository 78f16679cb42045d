// Mean and spread of the real-valued draws over many values from a fixed seed.
// The bounds are many standard errors wide (about 10 for the mean): they catch
// a wrong formula (a swapped argument, a rate taken as a mean, a missing square
// root), not the noise of one sequence.

#include <simulation/drawing.h>
#include <simulation/random_generator.h>

#include "case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

namespace sim {
namespace {

struct MomentCase {
    const char* name;
    std::function<double()> draw;
    double mean;
    double meanTolerance;
    double deviation;
    double deviationTolerance;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const MomentCase& c, std::ostream* os)
{
    *os << c.name;
}

class DrawMoments : public ::testing::TestWithParam<MomentCase> {};

TEST_P(DrawMoments, MatchTheDistribution)
{
    const MomentCase& c = GetParam();
    constexpr int n = 100000;
    seedRandom(20240601);
    double sum = 0;
    double sumOfSquares = 0;
    for (int k = 0; k < n; ++k) {
        double x = c.draw();
        sum += x;
        sumOfSquares += x * x;
    }
    double mean = sum / n;
    double deviation = std::sqrt(sumOfSquares / n - mean * mean);
    EXPECT_NEAR(mean, c.mean, c.meanTolerance);
    EXPECT_NEAR(deviation, c.deviation, c.deviationTolerance);
}

INSTANTIATE_TEST_SUITE_P(Draws, DrawMoments,
    ::testing::Values(
        // Width 20: deviation 20 / sqrt(12) = 5.774.
        MomentCase{"uniform", [] { return uniform(10, 30); }, 20, 0.2, 5.774, 0.2},
        // Rate 0.5: mean and deviation 1 / 0.5 = 2.
        MomentCase{"exponential", [] { return exponential(0.5); }, 2, 0.1, 2, 0.1},
        // Mean 4, deviation sqrt(4) = 2.
        MomentCase{"poisson", [] { return poisson(4.0); }, 4, 0.1, 2, 0.1},
        // Beyond the product method: mean 1000, deviation sqrt(1000) = 31.62.
        MomentCase{"poisson_large_mean", [] { return poisson(1000.0); }, 1000, 1.5, 31.62, 1.5},
        MomentCase{"normal", [] { return normal(3, 2); }, 3, 0.1, 2, 0.1},
        // Chance 0.3: deviation sqrt(0.3 * 0.7) = 0.458.
        MomentCase{"bernoulli", [] { return bernoulli(0.3); }, 0.3, 0.02, 0.458, 0.02}),
    sim::testing::CaseName{});

} // namespace
} // namespace sim
