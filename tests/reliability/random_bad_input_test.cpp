// Arguments outside what a draw means, for the drawing procedures, the
// histogram and the density sampler. Each has a defined answer and takes a
// defined number of generator values; each row scripts the generator's values,
// goes through one such case and checks both. A crash fails the test program,
// a scan or draw that never ends fails it on CTest's timeout.

#include <simulation/density_sampler.h>
#include <simulation/drawing.h>
#include <simulation/histogram.h>
#include <simulation/random_generator.h>

#include "case_name.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "special_values.h"

namespace sim {
namespace {

using testing::infinity;
using testing::notANumber;

// Raw values that give these unit values from unitUpToOne().
constexpr int unitZero = 0;
constexpr int unitHalf = 16383;
constexpr int unitOne = 32766;

std::string text(double x)
{
    // Handled before snprintf because the C library may print a NaN with a sign or a suffix, which
    // would make the answers differ between platforms.
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x < 0 ? "-inf" : "inf";
    // Room to spare: the longest finite result, such as "-1.79769313e+308", takes 16 characters
    // and the terminator.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", x);
    return buffer;
}

// Also takes bool results, which promote to int. A long converts equally well to int and to
// double, so the call would be ambiguous; rows cast their evaluation counts to int for that
// reason.
std::string text(int x) { return std::to_string(x); }

// Answers joined by spaces. Operands of << are evaluated left to right, so
// the draws happen in the order they are written.
struct Words {
    template <class Value>
    Words& operator<<(Value value)
    {
        // No value turns into empty text, so an empty string here means that nothing has been
        // written yet and no separator is due.
        if (!text_.empty())
            text_ += " ";
        text_ += text(value);
        return *this;
    }
    std::string str() const { return text_; }

private:
    std::string text_;
};

// A sampler over a given density that counts its evaluations.
class CountingSampler : public DensitySampler {
public:
    CountingSampler(double low, double high, double ceiling, std::function<double(double)> f)
        : f_(std::move(f))
    {
        // The bounds are stored as given, without a check or a swap, so a row can build a sampler
        // whose interval is reversed, infinite or not a number.
        lower = low;
        upper = high;
        maxDensity = ceiling;
    }

    double density(double x) const override
    {
        ++evaluations;
        return f_(x);
    }

    // Mutable because density() is const in the base class and still has to count its calls.
    mutable long evaluations = 0;

private:
    std::function<double(double)> f_;
};

// A histogram with bins of width 1 from 0: limits[i] = i.
Histogram unitBins(int binCount)
{
    // The limits are filled up to the capacity whatever binCount is, so a row with too large a
    // count still has a valid limit for every bin that exists.
    Histogram h;
    for (int i = 0; i < Histogram::capacity; ++i)
        h.limits[static_cast<std::size_t>(i)] = i;
    // Set directly and not clamped: rows pass 100 and -3 to see what the histogram makes of them.
    h.binCount = binCount;
    return h;
}

// One row of the table. The calls sit in a function so that nothing is drawn while the table is
// built, only once the test has put the row's script in place.
struct RandomCase {
    const char* name;
    std::vector<int> script;
    std::function<std::string()> run;
    const char* answer;
    // Can be more than the script holds: the draw that gives up has an empty script and still
    // expects two values for each attempt.
    long drawsTaken;
    friend void PrintTo(const RandomCase& c, std::ostream* out) { *out << c.name; }
};

// Even a call with a meaningless argument uses up generator values, so the count guards the
// position of later draws as much as the answer does. For randint, the raw value 7 gives 3 with
// the bounds in either order, as 1 + 7 % 5 does.
const RandomCase randomCases[] = {
    // The drawing procedures.
    {"random_below_zero_or_a_negative_bound", {12345, 9, 9},
        [] { return (Words() << randomBelow(0) << randomBelow(-7) << randomBelow(INT_MIN)).str(); }, "0 0 0", 3},
    {"bernoulli_of_zero_negative_or_not_a_number", {0, 0, 0, 0},
        [] { return (Words() << bernoulli(0) << bernoulli(-0.5) << bernoulli(notANumber) << bernoulli(-infinity)).str(); },
        "0 0 0 0", 4},
    {"bernoulli_above_one", {99, 99}, [] { return (Words() << bernoulli(2) << bernoulli(infinity)).str(); }, "1 1", 2},
    {"randint_with_the_bounds_reversed", {7, 7, 32767, 32767},
        [] { return (Words() << randint(5, 1) << randint(1, 5) << randint(-1, -9) << randint(-9, -1)).str(); },
        "3 3 -2 -2", 4},
    {"randint_over_the_whole_int_range", {32767, 0},
        [] { return (Words() << randint(INT_MIN, INT_MAX) << randint(INT_MAX, INT_MAX)).str(); },
        "-2147450881 2147483647", 2},
    {"uniform_whose_width_overflows", {unitZero, unitHalf, unitOne, unitOne},
        [] {
            // DBL_MAX - (-DBL_MAX) is infinite, so an answer computed from the plain width would
            // be infinite or NaN. The ends and the exact middle, 0, must come out instead, also
            // with the bounds reversed.
            return (Words() << uniform(-DBL_MAX, DBL_MAX) << uniform(-DBL_MAX, DBL_MAX)
                            << uniform(-DBL_MAX, DBL_MAX) << uniform(DBL_MAX, -DBL_MAX)).str();
        },
        "-1.79769313e+308 0 1.79769313e+308 -1.79769313e+308", 4},
    {"exponential_with_a_rate_not_above_zero", {unitZero, 5, 100, 200},
        [] { return (Words() << exponential(0) << exponential(-1) << exponential(notANumber)).str(); }, "inf inf inf", 4},
    {"poisson_of_a_mean_not_above_zero_or_not_a_number", {100, 200, 300, 400},
        [] { return (Words() << poisson(0) << poisson(-5) << poisson(notANumber) << poisson(-infinity)).str(); }, "0 0 0 0", 4},
    {"poisson_of_a_mean_too_large_for_the_product", std::vector<int>(12, unitHalf),
        [] { return (Words() << poisson(1000)).str(); }, "1000", 12},
    {"poisson_of_an_infinite_mean", std::vector<int>(24, unitHalf),
        [] { return (Words() << poisson(infinity) << poisson(1e300)).str(); },
        "2147483647 2147483647", 24},
    {"cumulative_index_past_every_entry_of_a_table_with_length", {unitOne, unitHalf},
        [] {
            // A unit value of 1 lies above the last entry, 0.9, so the answer is the last index,
            // 2. An empty table answers 0 and still takes its value.
            const double table[] = {0.2, 0.4, 0.9};
            return (Words() << cumulativeIndex(std::span<const double>(table))
                            << cumulativeIndex(std::span<const double>()))
                .str();
        },
        "2 0", 2},
    {"piecewise_linear_stopping_at_the_first_entry", {unitZero, unitZero},
        [] {
            // A unit value of 0 stops at entry 0, which has no entry before it to interpolate
            // from, so the first value, 7, is the answer whether the table starts at 0 or at 0.25.
            const double cumulative[] = {0, 0.5, 1};
            const double values[] = {7, 10, 30};
            const double starting[] = {0.25, 0.5, 1};
            return (Words() << piecewiseLinear(cumulative, values) << piecewiseLinear(starting, values)).str();
        },
        "7 7", 2},
    {"piecewise_linear_past_every_entry_or_empty", {unitOne, unitHalf},
        [] {
            const double cumulative[] = {0, 0.5, 0.9};
            const double values[] = {0, 10, 30};
            return (Words() << piecewiseLinear(std::span<const double>(cumulative), std::span<const double>(values))
                            << piecewiseLinear(std::span<const double>(), std::span<const double>()))
                .str();
        },
        "30 nan", 2},
    {"probability_index_with_last_below_first_reads_nothing", {unitHalf},
        [] { return (Words() << probabilityIndex(nullptr, 5, 3)).str(); }, "5", 1},
    {"probability_index_over_more_than_a_hundred_entries", {unitHalf, unitOne},
        [] {
            // 1/256 is a power of two, so the sums are exact: the first 128 entries reach 0.5,
            // which gives index 127. Reaching the value is enough; it need not be passed.
            std::vector<double> p(256, 1.0 / 256);
            return (Words() << probabilityIndex(p.data(), 0, 255) << probabilityIndex(p.data(), 0, 255)).str();
        },
        "127 255", 2},
    {"probability_index_whose_sum_rounds_below_one", {unitOne, unitOne},
        [] {
            // Added in order as doubles these give 0.9999999999999999, so a unit value of 1 is
            // never reached and the last index is the answer.
            const double p[] = {0.7, 0.1, 0.1, 0.1};
            return (Words() << probabilityIndex(p, 0, 3) << probabilityIndex(std::span<const double>())).str();
        },
        "3 0", 2},

    // The histogram.
    {"histogram_with_more_bins_than_it_holds", {unitHalf},
        [] {
            // The excess count is cut down so that index 49 is the overflow bin. 1000 lands there
            // and 48.5 in bin 48, the only one the draw can choose.
            Histogram h = unitBins(100);
            h.add(1000, 1);
            h.add(48.5, 1);
            return (Words() << h.counts[49] << h.counts[48] << h.total << h.draw()).str();
        },
        "1 1 2 48.4999847", 1},
    {"histogram_with_no_regular_bins", {unitHalf, unitHalf},
        [] {
            // With no regular bins, index 0 is itself the overflow bin. It takes the observations,
            // but a draw has nothing to choose from and answers NaN.
            Histogram never; // never set up: no bin count
            never.add(5, 1);
            Histogram negative = unitBins(-3);
            negative.add(-5, 2);
            negative.computeFrequencies();
            return (Words() << never.counts[0] << never.draw() << negative.counts[0] << negative.frequencies[0]
                            << negative.draw())
                .str();
        },
        "1 nan 2 1 nan", 2},
    {"histogram_frequencies_of_no_observation", {},
        [] {
            // Each frequency is 0 divided by a total of 0. Index 3 is the overflow bin.
            Histogram h = unitBins(3);
            h.computeFrequencies();
            return (Words() << h.frequencies[0] << h.frequencies[1] << h.frequencies[2] << h.frequencies[3]).str();
        },
        "nan nan nan nan", 0},
    {"histogram_draw_with_nothing_in_the_regular_bins", {unitHalf, unitHalf},
        [] {
            Histogram empty = unitBins(3);
            Histogram overflowOnly = unitBins(3);
            overflowOnly.add(40, 4);
            return (Words() << empty.draw() << overflowOnly.draw()).str();
        },
        "nan nan", 2},
    {"histogram_add_of_not_a_number_counts_in_bin_zero", {},
        [] {
            // Comparisons with NaN are false, so it is not found to lie above any limit and counts
            // in bin 0, not in the overflow bin 3.
            Histogram h = unitBins(3);
            h.add(notANumber, 1);
            return (Words() << h.counts[0] << h.counts[3] << h.total).str();
        },
        "1 0 1", 0},
    {"histogram_draw_with_the_smallest_int_in_the_overflow_bin", {unitHalf},
        [] {
            // The total is 4 + INT_MIN = -2147483644, yet the draw must still see 4 regular
            // observations, all in bin 0. A negative total must not be taken for an empty
            // histogram.
            Histogram h = unitBins(2);
            h.add(0.5, 4);
            h.add(40, INT_MIN);
            return (Words() << h.draw() << h.total).str();
        },
        "0.499984741 -2147483644", 1},
    {"histogram_counts_wrap_around", {},
        [] {
            // INT_MAX + 1 has no defined result in plain int arithmetic; the row fixes it as
            // INT_MIN for both the bin and the total.
            Histogram h = unitBins(3);
            h.add(0.5, INT_MAX);
            h.add(0.5, 1);
            return (Words() << h.counts[0] << h.total).str();
        },
        "-2147483648 -2147483648", 0},

    // The density sampler.
    {"scan_of_an_interval_of_one_point", {},
        [] {
            CountingSampler s(2, 2, 0, [](double) { return 3.0; });
            return (Words() << s.findMaximum() << static_cast<int>(s.evaluations)).str();
        },
        "3 1", 0},
    {"scan_whose_step_vanishes_against_x", {},
        [] {
            // Doubles near 1e16 lie 2 apart; the step is 0.0002.
            CountingSampler s(1e16, 1e16 + 2, 0, [](double x) { return x == 1e16 ? 1.0 : 2.0; });
            // Adding the step leaves x at 1e16, so a plain loop would never advance. The answer 2
            // comes only from the upper end, so that point must be evaluated before the scan
            // stops.
            return (Words() << s.findMaximum() << static_cast<int>(s.evaluations)).str();
        },
        "2 2", 0},
    {"scan_with_lower_above_upper_or_a_bound_not_a_number", {},
        [] {
            CountingSampler above(5, 2, 0, [](double) { return 1.0; });
            CountingSampler lowNan(notANumber, 2, 0, [](double) { return 1.0; });
            CountingSampler highNan(0, notANumber, 0, [](double) { return 1.0; });
            // The scans run here, before the counters are added up. None of the three intervals
            // contains a point, so the density is never called.
            double results[] = {above.findMaximum(), lowNan.findMaximum(), highNan.findMaximum()};
            int evaluations = static_cast<int>(above.evaluations + lowNan.evaluations + highNan.evaluations);
            return (Words() << results[0] << results[1] << results[2] << evaluations).str();
        },
        "0 0 0 0", 0},
    {"scan_up_to_infinity_ends", {},
        [] {
            CountingSampler s(0, infinity, 0, [](double) { return 2.0; });
            return (Words() << s.findMaximum()).str();
        },
        "2", 0},
    {"scan_of_a_density_below_zero_everywhere", {},
        [] {
            // The maximum starts from 0, and no negative density can raise it.
            CountingSampler s(0, 1, 0, [](double) { return -1.0; });
            return (Words() << s.findMaximum()).str();
        },
        "0", 0},
    {"draw_that_can_accept_nothing_gives_up", {},
        [] {
            // No height lies under a density of -1, so each attempt fails. The limit on attempts
            // ends the loop with NaN after a million evaluations.
            CountingSampler s(0, 1, 1, [](double) { return -1.0; });
            return (Words() << s.draw() << static_cast<int>(s.evaluations)).str();
        },
        "nan 1000000", 2 * DensitySampler::attemptLimit},
    {"draw_under_a_ceiling_of_zero_takes_the_first_x", {unitHalf, 777},
        [] {
            // x is 2 + 0.5 * (4 - 2) = 3. The height drawn under a ceiling of 0 is 0 whatever the
            // second value is, and it is accepted against a density of 0 because equality counts.
            CountingSampler s(2, 4, 0, [](double) { return 0.0; });
            return (Words() << s.draw()).str();
        },
        "3", 2},
};

class RandomBadInput : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomBadInput, HasItsDefinedAnswerAndTakesItsDraws)
{
    const RandomCase& c = GetParam();
    // Must exist before run() is called: the draws are not handed the script, they take their
    // values from it while it is alive.
    RawRandomScript script(c.script);
    EXPECT_EQ(c.run(), c.answer);
    // Catches a call that draws more values than it should, which the check for leftover script
    // values below cannot see.
    EXPECT_EQ(script.drawsTaken(), static_cast<std::size_t>(c.drawsTaken));
    EXPECT_TRUE(script.exhausted()) << "the scripted values were not all used";
}

INSTANTIATE_TEST_SUITE_P(Cases, RandomBadInput, ::testing::ValuesIn(randomCases),
    sim::testing::CaseName{});

} // namespace
} // namespace sim
