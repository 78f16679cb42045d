// The silent week behind pubs's replications: the same course as the traced
// week of the same seed, and a fresh start for every week run in one program.

#include <pubs/report.h>
#include <pubs/week.h>

#include <simulation/main_block.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string goldenReport()
{
    std::ifstream file(PUBS_GOLDEN_FILE, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string golden = text.str();
    std::size_t start = golden.find("End of simulation");
    return start == std::string::npos ? std::string() : golden.substr(start);
}

demo::WeekResult silentWeek(unsigned seed)
{
    demo::WeekResult result{};
    sim::runSimulation([&](sim::Simulation& block) { result = demo::runSilentWeek(block, seed); });
    return result;
}

TEST(SilentWeek, GivesTheReportOfTheTracedWeekOfTheSameSeed)
{
    std::string expected = goldenReport();
    ASSERT_FALSE(expected.empty()) << "cannot read the report of " << PUBS_GOLDEN_FILE;
    // Another week first: the one after it must not inherit its state.
    demo::WeekResult other = silentWeek(53);
    demo::WeekResult week = silentWeek(52);
    EXPECT_EQ(demo::reportText(demo::runLength, week.beers, week.lastDeparture), expected);
    EXPECT_EQ(week.averageBeers, demo::averageBeers(week.beers));
    EXPECT_NE(other.beers, week.beers);
    int workers = 0;
    for (int count : week.beers)
        workers += count;
    EXPECT_LE(workers, demo::workerCount);
}

} // namespace
