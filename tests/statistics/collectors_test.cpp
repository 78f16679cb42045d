// The tally, the time-weighted level and the counter, on small cases whose
// values are known exactly.

#include <simulation/main_block.h>
#include <simulation/tally.h>
#include <simulation/time_weighted.h>

#include "case_name.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "special_values.h"

namespace sim {
namespace {

struct TallyCase {
    const char* name;
    std::vector<double> observations;
    double mean;
    double variance;
    double min;
    double max;
    friend void PrintTo(const TallyCase& c, std::ostream* out) { *out << c.name; }
};

const TallyCase tallyCases[] = {
    {"textbook_sample", {2, 4, 4, 4, 5, 5, 7, 9}, 5, 32.0 / 7, 2, 9},
    {"one_observation", {3.5}, 3.5, 0, 3.5, 3.5},
    {"negative_values", {-1, -3}, -2, 2, -3, -1},
    // Values near 1e9 that differ by units: sum(x^2) - n * mean^2 loses every
    // digit of the variance here, the running update keeps it exactly.
    {"large_offset", {1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16}, 1e9 + 10, 30, 1e9 + 4, 1e9 + 16},
};

class TallyValues : public ::testing::TestWithParam<TallyCase> {};

TEST_P(TallyValues, CountMeanVarianceAndExtremes)
{
    const TallyCase& c = GetParam();
    Tally tally;
    for (double x : c.observations)
        tally.add(x);
    EXPECT_EQ(tally.count(), static_cast<std::int64_t>(c.observations.size()));
    EXPECT_DOUBLE_EQ(tally.mean(), c.mean);
    EXPECT_DOUBLE_EQ(tally.variance(), c.variance);
    EXPECT_DOUBLE_EQ(tally.standardDeviation(), std::sqrt(c.variance));
    EXPECT_EQ(tally.min(), c.min);
    EXPECT_EQ(tally.max(), c.max);
}

INSTANTIATE_TEST_SUITE_P(Cases, TallyValues, ::testing::ValuesIn(tallyCases),
                         sim::testing::CaseName{});

using testing::infinity;
using testing::notANumber;

// Equal as the tally's answers must be: the same infinity, both
// not-a-number, or finite and within a few units in the last place.
::testing::AssertionResult sameAnswer(double actual, double expected)
{
    if (std::isnan(expected) ? std::isnan(actual)
        : std::isinf(expected) ? actual == expected
        : std::isfinite(actual) && std::abs(actual - expected) <= 4 * DBL_EPSILON * std::abs(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " where " << expected << " was expected";
}

struct TallyEdgeCase {
    const char* name;
    std::vector<double> observations;
    double mean;
    double variance;
    double deviation;
    double min;
    double max;
    friend void PrintTo(const TallyEdgeCase& c, std::ostream* out) { *out << c.name; }
};

const TallyEdgeCase tallyEdgeCases[] = {
    // The deviation of the second from the first is beyond a double: the mean
    // is still 0, and the variance 2e616 overflows to +infinity, never to a
    // negative number, while the deviation 1.414e308 is a double.
    {"opposite_extremes", {1e308, -1e308}, 0, infinity, std::sqrt(2.0) * 1e308, -1e308, 1e308},
    {"extremes_and_zero", {DBL_MAX, -DBL_MAX, 0}, 0, infinity, DBL_MAX, -DBL_MAX, DBL_MAX},
    // Squares that pass the largest double, spread that does not.
    {"huge_equal", {1e300, 1e300, 1e300}, 1e300, 0, 0, 1e300, 1e300},
    {"huge_close", {3e200, 5e200}, 4e200, infinity, std::sqrt(2.0) * 1e200, 3e200, 5e200},
    {"infinity_and_one", {infinity, 1}, infinity, notANumber, notANumber, 1, infinity},
    {"negative_infinity_first", {-infinity, 2, 3}, -infinity, notANumber, notANumber, -infinity, 3},
    {"both_infinities", {infinity, -infinity}, notANumber, notANumber, notANumber, -infinity, infinity},
    // A not-a-number poisons the sums, not the extremes of the numbers.
    {"nan_first", {notANumber, 5, 2}, notANumber, notANumber, notANumber, 2, 5},
    {"nan_last", {5, 2, notANumber}, notANumber, notANumber, notANumber, 2, 5},
    {"only_nan", {notANumber}, notANumber, notANumber, notANumber, notANumber, notANumber},
};

class TallyEdges : public ::testing::TestWithParam<TallyEdgeCase> {};

TEST_P(TallyEdges, StaySoundBeyondTheRangeOfOrdinaryValues)
{
    const TallyEdgeCase& c = GetParam();
    Tally tally;
    for (double x : c.observations)
        tally.add(x);
    EXPECT_EQ(tally.count(), static_cast<std::int64_t>(c.observations.size()));
    EXPECT_TRUE(sameAnswer(tally.mean(), c.mean)) << "mean";
    EXPECT_TRUE(sameAnswer(tally.variance(), c.variance)) << "variance";
    EXPECT_TRUE(sameAnswer(tally.standardDeviation(), c.deviation)) << "deviation";
    EXPECT_TRUE(sameAnswer(tally.min(), c.min)) << "min";
    EXPECT_TRUE(sameAnswer(tally.max(), c.max)) << "max";
}

INSTANTIATE_TEST_SUITE_P(Cases, TallyEdges, ::testing::ValuesIn(tallyEdgeCases),
                         sim::testing::CaseName{});

TEST(Tally, EmptyAndResetAnswerNotANumber)
{
    Tally tally;
    EXPECT_EQ(tally.count(), 0);
    EXPECT_TRUE(std::isnan(tally.mean()));
    EXPECT_TRUE(std::isnan(tally.variance()));
    EXPECT_TRUE(std::isnan(tally.min()));
    tally.add(10);
    tally.add(20);
    tally.reset();
    EXPECT_EQ(tally.count(), 0);
    EXPECT_TRUE(std::isnan(tally.max()));
    tally.add(1);
    EXPECT_EQ(tally.mean(), 1);
    EXPECT_EQ(tally.max(), 1);
}

// A level scripted in a run: 0 for 2 units, 3 for 1, 2 for 3; a reset at 6,
// then 2 for 2 more. Counter: 4 events in the first 6 units, 1 after.
TEST(TimeWeighted, AveragesOverSimulatedTimeAndResetsForAWarmUp)
{
    double integral = -1, mean = -1, low = -1, high = -1;
    double meanAfterReset = -1, lowAfterReset = -1;
    double rate = -1, rateAfterReset = -1;
    long long countAfterReset = -1;
    runSimulation([&](Simulation& block) {
        TimeWeighted level(0);
        Counter events;
        block.hold(2);
        level.set(3);
        events.increment(3);
        block.hold(1);
        level.add(-1);
        events.increment();
        block.hold(3);
        integral = level.integral();
        mean = level.mean();
        low = level.min();
        high = level.max();
        rate = events.rate();
        level.reset();
        events.reset();
        block.hold(2);
        events.increment();
        meanAfterReset = level.mean();
        lowAfterReset = level.min();
        countAfterReset = events.count();
        rateAfterReset = events.rate();
    });
    EXPECT_DOUBLE_EQ(integral, 9);
    EXPECT_DOUBLE_EQ(mean, 1.5);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 3);
    EXPECT_DOUBLE_EQ(rate, 4.0 / 6);
    EXPECT_DOUBLE_EQ(meanAfterReset, 2);
    EXPECT_EQ(lowAfterReset, 2);
    EXPECT_EQ(countAfterReset, 1);
    EXPECT_DOUBLE_EQ(rateAfterReset, 0.5);
}

TEST(TimeWeighted, WithNoTimePassedAnswersThePresentLevel)
{
    // Outside a run simulated time stays 0.
    TimeWeighted level(4);
    level.set(7);
    EXPECT_EQ(level.mean(), 7);
    EXPECT_EQ(level.integral(), 0);
    EXPECT_EQ(level.min(), 4);
    EXPECT_EQ(level.max(), 7);
    Counter counter;
    counter.increment(5);
    EXPECT_TRUE(std::isnan(counter.rate()));
}

// A level at the edges of the doubles: each step holds for its time, then
// sets its level; the figures are read after the last step.
struct LevelCase {
    const char* name;
    double initial;
    std::vector<std::pair<double, double>> steps;
    double hold; // after the last step
    double integral;
    double mean;
    double min;
    double max;
    friend void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }
};

const LevelCase levelCases[] = {
    {"infinite_for_no_time", 0, {{1, infinity}, {0, 2}}, 1, 2, 1, 0, infinity},
    {"infinite_for_some_time", 0, {{1, infinity}}, 1, infinity, infinity, 0, infinity},
    {"infinities_of_both_signs", 0, {{1, infinity}, {1, -infinity}}, 1, notANumber, notANumber, -infinity, infinity},
    {"not_a_number_for_some_time", 0, {{1, notANumber}, {1, 1}}, 1, notANumber, notANumber, 0, 1},
    {"not_a_number_first_for_no_time", notANumber, {{0, 5}, {0, 1}}, 2, 2, 1, 1, 5},
    {"not_a_number_alone", notANumber, {}, 1, notANumber, notANumber, notANumber, notANumber},
    {"integral_beyond_the_doubles", 1e308, {}, 2, infinity, 1e308, 1e308, 1e308},
    {"huge_levels_of_both_signs", 1e308, {{2, -1e308}}, 2, 0, 0, -1e308, 1e308},
    {"huge_and_small_levels", DBL_MAX, {{3, 1}}, 1, infinity, DBL_MAX * 0.75, 1, DBL_MAX},
};

class LevelEdges : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelEdges, GiveTheFiguresTheLevelsHave)
{
    const LevelCase& c = GetParam();
    double integral = 0, mean = 0, low = 0, high = 0;
    runSimulation([&](Simulation& block) {
        TimeWeighted level(c.initial);
        for (const auto& [hold, value] : c.steps) {
            block.hold(hold);
            level.set(value);
        }
        block.hold(c.hold);
        integral = level.integral();
        mean = level.mean();
        low = level.min();
        high = level.max();
    });
    auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    EXPECT_PRED2(same, integral, c.integral);
    EXPECT_PRED2(same, mean, c.mean);
    EXPECT_PRED2(same, low, c.min);
    EXPECT_PRED2(same, high, c.max);
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelEdges, ::testing::ValuesIn(levelCases), sim::testing::CaseName{});

TEST(Counter, SaturatesInsteadOfWrapping)
{
    struct Step {
        long long increment;
        long long count;
        bool saturated;
    };
    const Step steps[] = {
        {LLONG_MAX - 1, LLONG_MAX - 1, false},
        {1, LLONG_MAX, false},
        {1, LLONG_MAX, true},
        {LLONG_MAX, LLONG_MAX, true},
        {-1, LLONG_MAX - 1, true},
    };
    Counter counter;
    for (const Step& step : steps) {
        counter.increment(step.increment);
        EXPECT_EQ(counter.count(), step.count) << "after " << step.increment;
        EXPECT_EQ(counter.saturated(), step.saturated) << "after " << step.increment;
    }
    counter.reset();
    EXPECT_FALSE(counter.saturated());
    counter.increment(LLONG_MIN);
    counter.increment(-1);
    EXPECT_EQ(counter.count(), LLONG_MIN);
    EXPECT_TRUE(counter.saturated());
}

} // namespace
} // namespace sim
