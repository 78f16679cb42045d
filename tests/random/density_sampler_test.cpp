// The density sampler: the grid search for the largest density and the
// rejection draw, with intervals and densities that would not end as scanned
// or drawn naively.

#include <simulation/density_sampler.h>
#include <simulation/random_generator.h>

#include "case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

#include "special_values.h"

namespace sim {
namespace {

using testing::infinity;

// A sampler over a given function that counts its evaluations and remembers the
// largest point evaluated.
class FunctionSampler : public DensitySampler {
public:
    FunctionSampler(double low, double high, std::function<double(double)> f)
        : f_(std::move(f))
    {
        lower = low;
        upper = high;
    }

    double density(double x) const override
    {
        ++evaluations;
        if (evaluations == 1 || x > largestPoint)
            largestPoint = x;
        return f_(x);
    }

    mutable long evaluations = 0;
    mutable double largestPoint = 0;

private:
    std::function<double(double)> f_;
};

double identity(double x)
{
    return x;
}

struct ScanCase {
    const char* name;
    double lower;
    double upper;
    long evaluations;
    // The result, the density x at the largest point, lies in [low, high].
    double low;
    double high;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class GridScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(GridScan, EvaluatesTheGridAndAnswersItsLargestDensity)
{
    const ScanCase& c = GetParam();
    FunctionSampler s(c.lower, c.upper, identity);
    double best = s.findMaximum();
    EXPECT_EQ(s.evaluations, c.evaluations);
    EXPECT_GE(best, c.low);
    EXPECT_LE(best, c.high);
}

INSTANTIATE_TEST_SUITE_P(Intervals, GridScan,
    ::testing::Values(
        // Adding 1e-4 ten thousand times lands just below 1: 10001 points,
        // the last one closer to 1 than to 1 - 1e-4.
        ScanCase{"unit_interval", 0, 1, 10001, 1 - 0.5e-4, std::nextafter(1.0, 0.0)},
        // Adding 3e-4 carries the 10001st point just past 5: upper is left out.
        ScanCase{"rounding_leaves_out_upper", 2, 5, 10000, 5 - 4.5e-4, std::nextafter(5.0, 0.0)},
        ScanCase{"lower_above_upper", 5, 2, 0, 0, 0},
        ScanCase{"lower_is_not_a_number", std::numeric_limits<double>::quiet_NaN(), 1, 0, 0, 0},
        // A step of 0 cannot move x: the one point is evaluated once.
        ScanCase{"lower_equals_upper", 3, 3, 1, 3, 3},
        // Doubles near 1e20 are 16384 apart, the step is 13.1: the scan moves
        // to each of the 9 doubles from 1e20 to 1e20 + 8 * 16384.
        ScanCase{"step_vanishes_against_x", 1e20, 1e20 + 131072, 9, 1e20 + 131072, 1e20 + 131072},
        // Step infinite: 0, then infinity, which cannot move further.
        ScanCase{"infinite_upper", 0, infinity, 2, infinity, infinity}),
    sim::testing::CaseName{});

TEST(GridScan, ADensityBelowZeroEverywhereGivesZero)
{
    FunctionSampler s(0, 1, [](double) { return -1.0; });
    EXPECT_EQ(s.findMaximum(), 0);
    EXPECT_EQ(s.evaluations, 10001);
}

TEST(GridScan, ChangesNoField)
{
    FunctionSampler s(0, 1, identity);
    s.maxDensity = 7;
    s.findMaximum();
    EXPECT_EQ(s.lower, 0);
    EXPECT_EQ(s.upper, 1);
    EXPECT_EQ(s.maxDensity, 7);
}

struct DrawCase {
    const char* name;
    double lower;
    double upper;
    double maxDensity;
    std::function<double(double)> f;
    std::vector<int> raws;
    double expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const DrawCase& c, std::ostream* os)
{
    *os << c.name;
}

class RejectionDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(RejectionDraw, AnswersTheFirstAcceptedX)
{
    const DrawCase& c = GetParam();
    FunctionSampler s(c.lower, c.upper, c.f);
    s.maxDensity = c.maxDensity;
    RawRandomScript script(c.raws);
    EXPECT_EQ(s.draw(), c.expected);
    EXPECT_EQ(script.drawsTaken(), c.raws.size());
    EXPECT_EQ(s.evaluations, static_cast<long>(c.raws.size() / 2));
}

INSTANTIATE_TEST_SUITE_P(Attempts, RejectionDraw,
    ::testing::Values(
        // x = 2 + 1/2 * 3 = 3.5; y = 5/32766 * 2, below the constant 2.
        DrawCase{"constant_density_first_attempt", 2, 5, 2, [](double) { return 2.0; }, {16383, 5}, 3.5},
        // x = 1/2, y = 1/2: equality accepts.
        DrawCase{"equal_density_accepts", 0, 1, 1, identity, {16383, 16383}, 0.5},
        // x = 1/3 with y = 1 is rejected; x = 1 with y = 1/2 is accepted.
        DrawCase{"rejects_then_accepts", 0, 1, 1, identity, {10922, 32766, 32766, 16383}, 1},
        // Ceiling 0 makes every y 0: x = -1 (density -1) is rejected, x = 1 accepted.
        DrawCase{"zero_ceiling", -1, 1, 0, identity, {0, 12345, 32766, 777}, 1}),
    sim::testing::CaseName{});

TEST(RejectionDraw, ADrawThatCanAcceptNothingGivesUpWithNotANumber)
{
    FunctionSampler s(0, 1, [](double) { return -1.0; });
    s.maxDensity = 1;
    seedRandom(1);
    RawRandomScript counter{}; // no values: counts the generator's draws
    EXPECT_TRUE(std::isnan(s.draw()));
    EXPECT_EQ(s.evaluations, DensitySampler::attemptLimit);
    EXPECT_EQ(counter.drawsTaken(), 2u * DensitySampler::attemptLimit);
}

} // namespace
} // namespace sim
