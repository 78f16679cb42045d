// The histogram: bins, frequencies, the empirical draw and its cached
// probabilities, and bin counts outside 1..49.
//
// Draws take u = unitBelowOne() = (raw % 32767) / 32767; 32767 = 7 * 31 * 151,
// so raws 4681, 14043 and 23405 give u = 1/7, 3/7 and 5/7.

#include <simulation/histogram.h>
#include <simulation/random_generator.h>

#include "case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace sim {
namespace {

// Three regular bins: up to 10, (10, 20], (20, 30]; overflow above 30.
class ThreeBins : public ::testing::Test {
protected:
    ThreeBins()
    {
        h.binCount = 3;
        h.limits[0] = 0;
        h.limits[1] = 10;
        h.limits[2] = 20;
        h.limits[3] = 30;
    }

    double drawWith(int raw)
    {
        RawRandomScript script{raw};
        double x = h.draw();
        EXPECT_EQ(script.drawsTaken(), 1u);
        return x;
    }

    Histogram h;
};

struct BinCase {
    const char* name;
    double x;
    int bin;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BinCase& c, std::ostream* os)
{
    *os << c.name;
}

class ThreeBinsAdd : public ThreeBins, public ::testing::WithParamInterface<BinCase> {};

TEST_P(ThreeBinsAdd, CountsInTheBin)
{
    h.add(GetParam().x, 1);
    for (int i = 0; i <= 3; ++i)
        EXPECT_EQ(h.counts[static_cast<std::size_t>(i)], i == GetParam().bin ? 1 : 0) << "bin " << i;
    EXPECT_EQ(h.total, 1);
}

INSTANTIATE_TEST_SUITE_P(Values, ThreeBinsAdd,
    ::testing::Values(
        BinCase{"upper_limit_stays_low", 10, 0},
        BinCase{"just_above_a_limit", 10.5, 1},
        BinCase{"below_the_lowest_limit", -5, 0},
        BinCase{"last_upper_limit", 30, 2},
        BinCase{"overflow", 30.5, 3},
        BinCase{"not_a_number", std::numeric_limits<double>::quiet_NaN(), 0}),
    sim::testing::CaseName{});

TEST_F(ThreeBins, AddCountsTheObservationNTimesAndNegativeNTakesAway)
{
    h.add(25, 3);
    EXPECT_EQ(h.counts[2], 3);
    EXPECT_EQ(h.total, 3);
    h.add(25, -1);
    EXPECT_EQ(h.counts[2], 2);
    EXPECT_EQ(h.total, 2);
}

class CollectedThreeBins : public ThreeBins {
protected:
    CollectedThreeBins()
    {
        // Bins 0 to 2 hold 1, 1, 2; the overflow bin 4; total 8.
        h.add(5, 1);
        h.add(15, 1);
        h.add(25, 2);
        h.add(40, 4);
    }
};

TEST_F(CollectedThreeBins, FrequenciesIncludeTheOverflowBin)
{
    h.computeFrequencies();
    EXPECT_EQ(h.total, 8);
    EXPECT_EQ(h.frequencies[0], 0.125);
    EXPECT_EQ(h.frequencies[1], 0.125);
    EXPECT_EQ(h.frequencies[2], 0.25);
    EXPECT_EQ(h.frequencies[3], 0.5);
    EXPECT_EQ(h.dirty, 1);
}

TEST_F(CollectedThreeBins, DrawsFromTheRegularBinsOnly)
{
    // Probabilities 1/4, 1/4, 1/2 over the 4 regular observations.
    // u = 1/7 in bin 0: d = (1/7) / (1/4) = 4/7, value 10 * 4/7.
    EXPECT_NEAR(drawWith(4681), 40.0 / 7, 1e-9);
    EXPECT_EQ(h.probabilities[0], 0.25);
    EXPECT_EQ(h.probabilities[1], 0.25);
    EXPECT_EQ(h.probabilities[2], 0.5);
    EXPECT_EQ(h.dirty, 0);
    // u = 3/7 in bin 1: d = (3/7 - 1/4) / (1/4) = 5/7, value 10 + 50/7.
    EXPECT_NEAR(drawWith(14043), 10 + 50.0 / 7, 1e-9);
    // u = 5/7 in bin 2: d = (5/7 - 1/2) / (1/2) = 3/7, value 20 + 30/7.
    EXPECT_NEAR(drawWith(23405), 20 + 30.0 / 7, 1e-9);
    EXPECT_EQ(drawWith(0), 0);
    // The largest u, 32766/32767, stays inside bin 2, below 30:
    // d = 1 - 2/32767, value 30 - 20/32767.
    EXPECT_NEAR(drawWith(32766), 30 - 20.0 / 32767, 1e-9);
}

TEST_F(ThreeBins, AnEmptyFirstBinIsChosenOnlyByZeroAndGivesTheLowestLimit)
{
    h.add(15, 2);
    h.add(25, 2);
    // Probabilities 0, 1/2, 1/2: u = 0 stops at bin 0, of probability 0.
    EXPECT_EQ(drawWith(0), 0);
    // u = 3/7 in bin 1: d = (3/7) / (1/2) = 6/7, value 10 + 60/7.
    EXPECT_NEAR(drawWith(14043), 10 + 60.0 / 7, 1e-9);
}

TEST_F(ThreeBins, WithEveryObservationInTheOverflowBinTheDrawIsNotANumber)
{
    h.add(40, 3);
    EXPECT_TRUE(std::isnan(drawWith(16383)));
}

TEST_F(ThreeBins, FrequenciesOfNoObservationAreNotANumber)
{
    h.computeFrequencies();
    for (std::size_t i = 0; i <= 3; ++i)
        EXPECT_TRUE(std::isnan(h.frequencies[i])) << "bin " << i;
}

TEST_F(ThreeBins, DrawsReuseTheProbabilitiesUntilTheNextAdd)
{
    h.add(5, 1);
    h.add(25, 1);
    double first = drawWith(23405); // u = 5/7, in bin 2 of probabilities 1/2, 0, 1/2
    // Counts written directly do not mark the record dirty.
    h.counts[0] = 100;
    h.total = 101;
    EXPECT_EQ(drawWith(23405), first);
    // Any add does, even of no observation: the divisor is now 101.
    h.add(25, 0);
    EXPECT_EQ(h.dirty, 1);
    EXPECT_LT(drawWith(23405), 10); // bin 0 now holds 100/101
    EXPECT_EQ(h.probabilities[0], 100.0 / 101);
}

struct BinCountCase {
    const char* name;
    int binCount;
    double x;
    int bin;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BinCountCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutOfRangeBinCount : public ::testing::TestWithParam<BinCountCase> {};

TEST_P(OutOfRangeBinCount, ActsAsTheNearestCountFromZeroTo49)
{
    Histogram h;
    if (GetParam().binCount != 0) // 0 stands for a count never set
        h.binCount = GetParam().binCount;
    for (int i = 0; i < Histogram::capacity; ++i)
        h.limits[static_cast<std::size_t>(i)] = i;
    h.add(GetParam().x, 1);
    EXPECT_EQ(h.counts[static_cast<std::size_t>(GetParam().bin)], 1);
    EXPECT_EQ(h.total, 1);
    h.computeFrequencies();
    EXPECT_EQ(h.frequencies[static_cast<std::size_t>(GetParam().bin)], 1);
}

INSTANTIATE_TEST_SUITE_P(Counts, OutOfRangeBinCount,
    ::testing::Values(
        // No regular bins: everything is in the overflow bin, counts[0].
        BinCountCase{"never_set", 0, 5, 0},
        BinCountCase{"negative", -4, 5, 0},
        // 49 regular bins: overflow in counts[49], limits up to limits[49].
        BinCountCase{"too_large_overflow", 60, 1000, 49},
        BinCountCase{"too_large_last_regular", 60, 48.5, 48}),
    sim::testing::CaseName{});

TEST(OutOfRangeBinCount, WithoutRegularBinsTheDrawIsNotANumber)
{
    Histogram h;
    h.add(5, 1);
    RawRandomScript script{16383};
    EXPECT_TRUE(std::isnan(h.draw()));
    EXPECT_EQ(script.drawsTaken(), 1u);
}

TEST(OutOfRangeBinCount, TooLargeDrawsWithinTheLast49Bins)
{
    Histogram h;
    h.binCount = 1000;
    for (int i = 0; i < Histogram::capacity; ++i)
        h.limits[static_cast<std::size_t>(i)] = i;
    h.add(48.5, 1);
    h.add(1000, 1); // overflow, never drawn
    RawRandomScript script{16383}; // u = 16383/32767, just below 1/2
    double x = h.draw();
    EXPECT_GT(x, 48);
    EXPECT_LT(x, 49);
}

} // namespace
} // namespace sim
