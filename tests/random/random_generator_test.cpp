// The generator's sequence and the script that tests feed raw values with.

#include <simulation/random_generator.h>

#include "case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace sim {
namespace {

struct SeedCase {
    const char* name;
    unsigned seed;
    std::vector<int> first;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SeedCase& c, std::ostream* os)
{
    *os << c.name;
}

class GeneratorSequence : public ::testing::TestWithParam<SeedCase> {};

TEST_P(GeneratorSequence, FollowsTheFormulaFromTheSeed)
{
    seedRandom(GetParam().seed);
    std::vector<int> drawn;
    for (std::size_t k = 0; k < GetParam().first.size(); ++k)
        drawn.push_back(rawRandom());
    EXPECT_EQ(drawn, GetParam().first);
}

// Worked by hand from state = state * 214013 + 2531011 (mod 2^32), value
// (state >> 16) & 0x7fff.
INSTANTIATE_TEST_SUITE_P(Seeds, GeneratorSequence,
    ::testing::Values(
        // 2745024 >> 16 = 41; 2745024 * 214013 + 2531011 = 587473352323, mod
        // 2^32 = 3357800067, >> 16 = 51235, & 0x7fff = 18467; ...
        SeedCase{"one", 1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
        // 12345 * 214013 + 2531011 = 2644521496; >> 16 = 40352; & 0x7fff = 7584.
        SeedCase{"twelve_thousand", 12345, {7584, 19164, 25795}},
        // 0 * 214013 + 2531011 = 2531011; >> 16 = 38.
        SeedCase{"zero", 0, {38, 7719}},
        // (2^32 - 1) * 214013 + 2531011 = 2316998 (mod 2^32); >> 16 = 35:
        // the product wraps instead of overflowing.
        SeedCase{"largest", 4294967295u, {35, 29739}}),
    sim::testing::CaseName{});

TEST(RawRandomScript, AnswersItsValuesThenTheGeneratorAndRestoresTheState)
{
    seedRandom(1);
    {
        // 32768 + 3 and -1 are reduced to their low 15 bits: 3 and 32767.
        RawRandomScript script{5, 32768 + 3, -1};
        EXPECT_EQ(rawRandom(), 5);
        EXPECT_EQ(rawRandom(), 3);
        EXPECT_EQ(rawRandom(), 32767);
        EXPECT_TRUE(script.exhausted());
        // The generator goes on from the state the script found.
        EXPECT_EQ(rawRandom(), 41);
        EXPECT_EQ(script.drawsTaken(), 4u);
    }
    // The generator draw made inside the script is undone.
    EXPECT_EQ(rawRandom(), 41);
}

TEST(RawRandomScript, AnInnerScriptHidesTheOuterUntilItEnds)
{
    RawRandomScript outer{1, 2};
    {
        RawRandomScript inner{9};
        EXPECT_EQ(rawRandom(), 9);
        EXPECT_EQ(inner.drawsTaken(), 1u);
    }
    EXPECT_EQ(rawRandom(), 1);
    EXPECT_EQ(rawRandom(), 2);
    EXPECT_EQ(outer.drawsTaken(), 2u);
}

} // namespace
} // namespace sim
