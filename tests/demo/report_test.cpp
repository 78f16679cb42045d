// The report's arithmetic: the time of day of the last departure, the average
// and the whole text.

#include <pubs/report.h>

#include <gtest/gtest.h>

#include <cmath>

#include <string>

namespace {

using demo::BeerCounts;

struct TimeCase {
    double minutes;
    double hour;
    int minute;
    const char* line;
};

// Whole report texts end with the time of day; this picks that line.
std::string lastLine(const std::string& text)
{
    std::size_t end = text.size() - 1; // the final line end
    std::size_t start = text.rfind('\n', end - 1);
    return text.substr(start + 1, end - start - 1);
}

TEST(ReportTimeOfDay, CountsFromFivePmWithoutWrappingTheDay)
{
    const TimeCase cases[] = {
        {0, 17, 0, "Cas: 17:00"},        // nobody went home
        {105, 18, 45, "Cas: 18:45"},
        {150, 19, 30, "Cas: 19:30"},
        {600, 27, 0, "Cas: 27:00"},      // past midnight, not reduced
        {59.99, 17, 59, "Cas: 17:59"},   // minutes are truncated, not rounded
        {1439.5, 40, 59, "Cas: 40:59"},
        {10080, 185, 0, "Cas: 185:00"},  // the last moment of the week
        // Whole minutes stay whole, although 61 / 60 - 1 is a hair below
        // 1/60 in double arithmetic.
        {61, 18, 1, "Cas: 18:01"},
        {119, 18, 59, "Cas: 18:59"},
        {3 * 60 + 7, 20, 7, "Cas: 20:07"},
        {std::nextafter(120.0, 0.0), 18, 59, "Cas: 18:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        demo::TimeOfDay t = demo::timeOfDay(c.minutes);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minutes, c.minute);
        EXPECT_EQ(lastLine(demo::reportText(10080, BeerCounts{}, c.minutes)), c.line);
    }
}

TEST(ReportAverage, DividesTheBeersOfThoseWhoWentHomeByTwoHundred)
{
    struct Case {
        BeerCounts counts;
        double average;
        const char* line;
    };
    const Case cases[] = {
        {{}, 0, "Prumerne piv na delnika: 0.000"},
        {{200}, 0, "Prumerne piv na delnika: 0.000"},
        {{0, 1}, 0.005, "Prumerne piv na delnika: 0.005"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200}, 10, "Prumerne piv na delnika: 10.000"},
        // Only 100 went home; the divisor stays 200.
        {{0, 0, 0, 0, 100}, 2, "Prumerne piv na delnika: 2.000"},
        {{75, 12, 27, 16, 17, 11, 8, 9, 9, 13, 3}, 2.835, "Prumerne piv na delnika: 2.835"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 2.2, "Prumerne piv na delnika: 2.200"},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(demo::averageBeers(c.counts), c.average, 1e-6);
        std::string text = demo::reportText(10080, c.counts, 0);
        EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos) << text;
    }
}

TEST(ReportText, IsTheWholeReportLineByLine)
{
    BeerCounts counts{75, 12, 27, 16, 17, 11, 8, 9, 9, 13, 3};
    EXPECT_EQ(demo::reportText(10080, counts, 484.507905),
              "End of simulation --- time: 10080.000000\n"
              "\n"
              "\n"
              "Histogram:\n"
              " 0  |  1  |  2  |  3  |  4  |  5  |  6  |  7  |  8  |  9  |  10\n"
              "---------------------------------------------------------------\n"
              " 75 |  12 |  27 |  16 |  17 |  11 |   8 |   9 |   9 |  13 |   3\n"
              "\n"
              "Prumerne piv na delnika: 2.835\n"
              "Cas: 25:04\n");
}

TEST(ReportText, WithNobodyHomeShowsZerosAndFivePm)
{
    EXPECT_EQ(demo::reportText(10080, BeerCounts{}, 0),
              "End of simulation --- time: 10080.000000\n"
              "\n"
              "\n"
              "Histogram:\n"
              " 0  |  1  |  2  |  3  |  4  |  5  |  6  |  7  |  8  |  9  |  10\n"
              "---------------------------------------------------------------\n"
              "  0 |   0 |   0 |   0 |   0 |   0 |   0 |   0 |   0 |   0 |   0\n"
              "\n"
              "Prumerne piv na delnika: 0.000\n"
              "Cas: 17:00\n");
}

} // namespace
