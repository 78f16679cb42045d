// Exact results of the drawing procedures for chosen raw values, and how many
// raw values each call takes. Each case scripts exactly the values its call must
// take: taking one more or one fewer fails the case.
//
// Unit values: unitBelowOne = (raw % 32767) / 32767, unitUpToOne =
// (raw % 32767) / 32766. Handy raws for unitUpToOne: 16383 -> 1/2,
// 10922 -> 1/3, 21844 -> 2/3, 5461 -> 1/6, 32766 -> 1, 0 and 32767 -> 0.

#include <simulation/drawing.h>
#include <simulation/random_generator.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "special_values.h"

namespace sim {
namespace {

using testing::infinity;
using testing::notANumber;

// One call of a drawing procedure, the raw values scripted for it and the result it must give. The
// integer and real procedures share this table: an integer result becomes a double when it is
// returned through draw, and every int, INT_MIN and INT_MAX included, is exact as a double.
struct ExactCase {
    const char* name;
    // In the order the call takes them. The length is also an assertion: three values mean that
    // exactly three must be taken, and an empty list, as for square, means that the call must take
    // none.
    std::vector<int> raws;
    // Holds the call back until the test has set up its script; a result computed while the table
    // is built would not see the scripted values.
    std::function<double()> draw;
    // Not-a-number here asks for any NaN result, since no value compares equal to NaN.
    double expected;
    // 0 asks for the exact double.
    double tolerance = 0;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ExactCase& c, std::ostream* os)
{
    *os << c.name;
}

// Raw values for the calls that add up twelve unit values, normal and poisson with a large mean.
// With all twelve equal the sum is easy to work out: raw 0 gives 0, 16383 gives 12 * 1/2 = 6 and
// 32766 gives 12. Less the 6 that the formula subtracts, that leaves -6, 0 and 6 deviations from
// the mean.
std::vector<int> twelve(int raw)
{
    // The parentheses matter: braces would make a vector of the two elements 12 and raw.
    return std::vector<int>(12, raw);
}

// Has no state of its own; the three suites below run the same test body over their own tables,
// and the suite prefix tells their cases apart.
class ExactDraw : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactDraw, GivesTheResultAndTakesTheScriptedValues)
{
    const ExactCase& c = GetParam();
    // Must be in place before the draw and live until its count is read: the procedures are given
    // no generator, so the script reaches them only by existing while they run.
    RawRandomScript script(c.raws);
    // Called once and kept, because each further call would take more raw values and spoil the
    // count checked at the end.
    double result = c.draw();
    // NaN has to be sorted out first, as an equality check fails even for the right answer.
    // Infinite results then go through the exact comparison, which suits them: the difference of
    // two infinities is NaN and lies within no tolerance.
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(result)) << result;
    else if (c.tolerance == 0)
        EXPECT_EQ(result, c.expected);
    else
        EXPECT_NEAR(result, c.expected, c.tolerance);
    // Catches what the result alone can hide. An exponential with rate 0 is infinite whether or
    // not it redraws a leading zero; only the count of 2 shows that it did.
    EXPECT_EQ(script.drawsTaken(), c.raws.size());
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique
// within a suite, so a new case needs a name that keeps to both.
std::string caseName(const ::testing::TestParamInfo<ExactCase>& info)
{
    return info.param.name;
}

// Apart from square, each call here takes one raw value even when its arguments already settle the
// answer, as with a bound of 0 or a chance of 0, so the position in the random sequence does not
// depend on the arguments. For bernoulli, r is raw % 100 and the answer is 1 when 100 * p > r: raw
// 149 gives r = 49, and 50 > 49. A NaN chance fails that comparison and gives 0.
INSTANTIATE_TEST_SUITE_P(IntegerAndUnitDraws, ExactDraw,
    ::testing::Values(
        ExactCase{"randomBelow_one_is_zero", {12345}, [] { return randomBelow(1); }, 0},
        ExactCase{"randomBelow_remainder", {12345}, [] { return randomBelow(10); }, 5},
        ExactCase{"randomBelow_zero_bound", {12345}, [] { return randomBelow(0); }, 0},
        ExactCase{"randomBelow_negative_bound", {12345}, [] { return randomBelow(-7); }, 0},
        ExactCase{"unitBelowOne_raw_max_is_zero", {32767}, [] { return unitBelowOne(); }, 0},
        ExactCase{"unitBelowOne_top", {32766}, [] { return unitBelowOne(); }, 32766.0 / 32767},
        ExactCase{"unitUpToOne_raw_max_is_zero", {32767}, [] { return unitUpToOne(); }, 0},
        ExactCase{"unitUpToOne_top_is_one", {32766}, [] { return unitUpToOne(); }, 1},
        ExactCase{"unitUpToOne_half", {16383}, [] { return unitUpToOne(); }, 0.5},
        ExactCase{"square_takes_nothing", {}, [] { return square(-1.5); }, 2.25},
        // 100 * 0.001 = 0.1 > r only for r = 0.
        ExactCase{"bernoulli_small_p_at_zero", {0}, [] { return bernoulli(0.001); }, 1},
        ExactCase{"bernoulli_small_p_at_one", {1}, [] { return bernoulli(0.001); }, 0},
        ExactCase{"bernoulli_half_at_49", {49}, [] { return bernoulli(0.5); }, 1},
        ExactCase{"bernoulli_half_at_50", {50}, [] { return bernoulli(0.5); }, 0},
        ExactCase{"bernoulli_half_raw_149_is_r_49", {149}, [] { return bernoulli(0.5); }, 1},
        ExactCase{"bernoulli_zero_never", {0}, [] { return bernoulli(0); }, 0},
        ExactCase{"bernoulli_one_always", {99}, [] { return bernoulli(1); }, 1},
        ExactCase{"bernoulli_negative_never", {0}, [] { return bernoulli(-0.5); }, 0},
        ExactCase{"bernoulli_nan_never", {0}, [] { return bernoulli(notANumber); }, 0},
        // 1 + 7 % 4 = 4; 1 + 4 % 4 = 1.
        ExactCase{"randint_upper_end", {7}, [] { return randint(1, 4); }, 4},
        ExactCase{"randint_lower_end", {4}, [] { return randint(1, 4); }, 1},
        // -3 + 10 % 7 = 0.
        ExactCase{"randint_across_zero", {10}, [] { return randint(-3, 3); }, 0},
        ExactCase{"randint_single_value", {999}, [] { return randint(5, 5); }, 5},
        // Bounds the other way round: 1 + 7 % 5 = 3.
        ExactCase{"randint_reversed_bounds", {7}, [] { return randint(5, 1); }, 3},
        // The width 2^32 does not fit an int; the raw value is the offset.
        ExactCase{"randint_widest_range", {32767}, [] { return randint(INT_MIN, INT_MAX); },
            static_cast<double>(INT_MIN) + 32767}),
    caseName);

// Poisson has two ways to its result. For small means it multiplies unit values until the product
// falls below L = exp(-mean) and answers one less than the number taken. For a mean such as 800, L
// underflows to 0 and no product can fall below it, so twelve unit values give a rounded normal
// approximation instead, capped at INT_MAX. Exponential redraws zeros because ln(0) is not finite,
// and does so before the rate matters.
INSTANTIATE_TEST_SUITE_P(RealDraws, ExactDraw,
    ::testing::Values(
        ExactCase{"uniform_lower_end", {0}, [] { return uniform(10, 30); }, 10},
        ExactCase{"uniform_upper_end", {32766}, [] { return uniform(10, 30); }, 30},
        ExactCase{"uniform_middle", {16383}, [] { return uniform(10, 30); }, 20},
        // 30 + 1 * (10 - 30).
        ExactCase{"uniform_reversed_bounds", {32766}, [] { return uniform(30, 10); }, 10},
        ExactCase{"exponential_unit_one_is_zero", {32766}, [] { return exponential(2); }, 0},
        // Two zeros are drawn again; then -ln(1/2) / 2 = 0.34657359...
        ExactCase{"exponential_redraws_zeros", {0, 32767, 16383}, [] { return exponential(2); },
            0.34657359027997264, 1e-15},
        ExactCase{"exponential_zero_rate", {16383}, [] { return exponential(0); }, infinity},
        ExactCase{"exponential_negative_rate", {16383}, [] { return exponential(-1); }, infinity},
        ExactCase{"exponential_zero_rate_redraws_too", {0, 16383}, [] { return exponential(0); }, infinity},
        // exp(-0) = 1, above every unit value.
        ExactCase{"poisson_zero_mean", {16383}, [] { return poisson(0); }, 0},
        ExactCase{"poisson_negative_mean", {5}, [] { return poisson(-2); }, 0},
        ExactCase{"poisson_nan_mean", {5}, [] { return poisson(notANumber); }, 0},
        // L = exp(-1) = 0.3679: 0.99997 >= L, * 0.49998 = 0.49997 >= L,
        // * 0.49998 = 0.24998 < L: two multiplications.
        ExactCase{"poisson_mean_one", {32766, 16383, 16383}, [] { return poisson(1); }, 2},
        // A unit value of 0 makes the product 0, below any L.
        ExactCase{"poisson_zero_unit_ends", {32767}, [] { return poisson(5); }, 0},
        // exp(-800) is 0: 800 + (0 - 6) * sqrt(800) = 630.294, nearest 630.
        ExactCase{"poisson_large_mean_low", twelve(0), [] { return poisson(800); }, 630},
        ExactCase{"poisson_large_mean_middle", twelve(16383), [] { return poisson(1e6); }, 1e6},
        // 1e6 + 6 * 1000.
        ExactCase{"poisson_large_mean_high", twelve(32766), [] { return poisson(1e6); }, 1006000},
        ExactCase{"poisson_beyond_int_is_capped", twelve(16383), [] { return poisson(1e12); }, INT_MAX},
        ExactCase{"poisson_infinite_mean_is_capped", twelve(16383), [] { return poisson(infinity); }, INT_MAX},
        ExactCase{"normal_zero_deviation", twelve(12345), [] { return normal(7, 0); }, 7},
        // Twelve zeros: (0 - 6) * 0.75 + 0.5 = -4; twelve ones: 6 * 0.75 + 0.5 = 5.
        ExactCase{"normal_lowest", twelve(0), [] { return normal(0.5, 0.75); }, -4},
        ExactCase{"normal_highest", twelve(32766), [] { return normal(0.5, 0.75); }, 5},
        ExactCase{"normal_centre", twelve(16383), [] { return normal(0.5, 0.75); }, 0.5},
        // First the mean, then the deviation: 6 * 2 + 10.
        ExactCase{"normal_argument_order", twelve(32766), [] { return normal(10, 2); }, 22}),
    caseName);

// Running sums of the probabilities 0.2, 0.3 and 0.5. The index drawn is the first whose entry is
// not below the unit value u: raw 16383 gives u = 0.5 and stops at index 1, while 16384 gives
// about 0.50003 and goes on to 2.
const double steps[] = {0.2, 0.5, 1.0};
// As the first entry is 0, index 0 is reached only by u = 0; any larger u falls between two
// entries and is interpolated.
const double startsAtZero[] = {0, 0.5, 1.0};
// Values that go with startsAtZero: u from 0 to 0.5 runs from 0 to 10, and u from 0.5 to 1 runs
// from 10 to 30.
const double tenThirty[] = {0, 10, 30};
// The first entry is above 0, so u = 1/6 stops at index 0 with no entry before it to interpolate
// from; the answer is the first value itself, 5.
const double shortCumulative[] = {0.2, 1.0};
// Also paired with the three entries of startsAtZero, to check that a span of values shorter than
// the cumulative one limits the search.
const double fiveFifteen[] = {5, 15};
// Only entries 3 to 5 are in the range drawn from; the 9s catch a sum that
// starts too early.
const double quarters[] = {9, 9, 9, 0.25, 0.25, 0.5};
// 0.7 + 0.1 + 0.1 + 0.1 rounds to 0.9999999999999999.
const double justBelowOne[] = {0.7, 0.1, 0.1, 0.1};
// Ends at 0.9, so u = 1 is above every entry. The span forms must then settle on the last index,
// 2, rather than read past the end.
const double cumulativeBelowOne[] = {0, 0.5, 0.9};
const double zeroTenTwenty[] = {0, 10, 20};

// 200 entries, more than a fixed buffer of 100 would hold; all weight on 150.
const std::vector<double>& longTable()
{
    // Built at the first call and kept until the program ends, so the pointer that the cases take
    // from data() stays valid and each call sees the same table.
    static const std::vector<double> table = [] {
        std::vector<double> t(200, 0.0);
        // For u = 1/2 the running sum stays 0 through entry 149 and reaches 1 at 150. For u = 0
        // the sum of 0 at the first entry is already equal, so the answer is 0 although that entry
        // has no weight.
        t[150] = 1.0;
        return t;
    }();
    return table;
}

// The pointer form of probabilityIndex answers an index into the whole table, the span form one
// counted from the start of the span: raw 10922, u = 1/3, gives 4 for entries 3 to 5 of quarters
// but 1 for the span that begins at entry 3. Empty input still takes one raw value; it gives the
// first index of the range, 0 for a span, or NaN from piecewiseLinear, which has no value to
// answer.
INSTANTIATE_TEST_SUITE_P(TableDraws, ExactDraw,
    ::testing::Values(
        ExactCase{"cumulativeIndex_equality_stops", {16383}, [] { return cumulativeIndex(steps); }, 1},
        ExactCase{"cumulativeIndex_just_above", {16384}, [] { return cumulativeIndex(steps); }, 2},
        ExactCase{"cumulativeIndex_zero", {0}, [] { return cumulativeIndex(steps); }, 0},
        ExactCase{"cumulativeIndex_one", {32766}, [] { return cumulativeIndex(steps); }, 2},
        ExactCase{"cumulativeIndex_zero_probability_first", {0}, [] { return cumulativeIndex(startsAtZero); }, 0},
        ExactCase{"cumulativeIndex_span_as_pointer", {16384},
            [] { return cumulativeIndex(std::span<const double>(steps)); }, 2},
        ExactCase{"cumulativeIndex_span_stops_at_last", {32766},
            [] { return cumulativeIndex(std::span<const double>(cumulativeBelowOne)); }, 2},
        ExactCase{"cumulativeIndex_span_empty", {5}, [] { return cumulativeIndex(std::span<const double>()); }, 0},
        ExactCase{"piecewiseLinear_half", {16383}, [] { return piecewiseLinear(startsAtZero, tenThirty); }, 10},
        // q = (1/3) / 0.5 = 2/3; 2/3 * 10.
        ExactCase{"piecewiseLinear_third", {10922}, [] { return piecewiseLinear(startsAtZero, tenThirty); },
            20.0 / 3, 1e-12},
        // q = (2/3 - 1/2) / (1 - 1/2) = 1/3; 1/3 * 20 + 10.
        ExactCase{"piecewiseLinear_two_thirds", {21844}, [] { return piecewiseLinear(startsAtZero, tenThirty); },
            50.0 / 3, 1e-12},
        ExactCase{"piecewiseLinear_one", {32766}, [] { return piecewiseLinear(startsAtZero, tenThirty); }, 30},
        // Stopping at index 0 answers values[0].
        ExactCase{"piecewiseLinear_zero_stops_at_first", {0},
            [] { return piecewiseLinear(startsAtZero, tenThirty); }, 0},
        ExactCase{"piecewiseLinear_below_first_entry", {5461},
            [] { return piecewiseLinear(shortCumulative, fiveFifteen); }, 5},
        ExactCase{"piecewiseLinear_span_as_pointer", {21844},
            [] { return piecewiseLinear(std::span<const double>(startsAtZero), std::span<const double>(tenThirty)); },
            50.0 / 3, 1e-12},
        ExactCase{"piecewiseLinear_span_past_every_entry", {32766},
            [] { return piecewiseLinear(std::span<const double>(cumulativeBelowOne),
                     std::span<const double>(zeroTenTwenty)); },
            20},
        // Only the first two entries pair up; u = 1 passes both.
        ExactCase{"piecewiseLinear_span_shorter_values", {32766},
            [] { return piecewiseLinear(std::span<const double>(startsAtZero), std::span<const double>(fiveFifteen)); },
            15},
        ExactCase{"piecewiseLinear_span_empty", {5},
            [] { return piecewiseLinear(std::span<const double>(), std::span<const double>()); }, notANumber},
        ExactCase{"probabilityIndex_first", {5461}, [] { return probabilityIndex(quarters, 3, 5); }, 3},
        // 0.25 + 0.25 = 0.5 exactly: equality stops at 4.
        ExactCase{"probabilityIndex_equality_stops", {16383}, [] { return probabilityIndex(quarters, 3, 5); }, 4},
        ExactCase{"probabilityIndex_middle", {10922}, [] { return probabilityIndex(quarters, 3, 5); }, 4},
        ExactCase{"probabilityIndex_just_above", {16384}, [] { return probabilityIndex(quarters, 3, 5); }, 5},
        ExactCase{"probabilityIndex_one", {32766}, [] { return probabilityIndex(quarters, 3, 5); }, 5},
        ExactCase{"probabilityIndex_sum_rounds_below_one", {32766},
            [] { return probabilityIndex(justBelowOne, 0, 3); }, 3},
        ExactCase{"probabilityIndex_more_than_a_hundred", {16383},
            [] { return probabilityIndex(longTable().data(), 0, 199); }, 150},
        ExactCase{"probabilityIndex_long_table_zero", {0},
            [] { return probabilityIndex(longTable().data(), 0, 199); }, 0},
        ExactCase{"probabilityIndex_empty_range_reads_nothing", {77},
            [] { return probabilityIndex(nullptr, 5, 2); }, 5},
        ExactCase{"probabilityIndex_span", {10922},
            [] { return probabilityIndex(std::span<const double>(quarters).subspan(3)); }, 1},
        ExactCase{"probabilityIndex_span_empty", {77},
            [] { return probabilityIndex(std::span<const double>()); }, 0}),
    caseName);

} // namespace
} // namespace sim
