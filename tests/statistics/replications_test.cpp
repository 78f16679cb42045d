// Replications: seeds, slices, the rows of a run, the summary table and its
// text, CSV and JSON, rows files and their merge.

#include <simulation/main_block.h>
#include <simulation/random_stream.h>
#include <simulation/replication_rows.h>
#include <simulation/replications.h>
#include <simulation/result_table.h>
#include <simulation/sequencing_set.h>

#include <nlohmann/json.hpp>

#include "case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {
namespace {

// A small model: the main block holds for five exponential gaps of its own
// stream; the figures are the end time and the longest gap.
Figures gapsModel(Simulation& block, std::uint64_t seed)
{
    RandomStream stream(seed);
    double longest = 0;
    for (int i = 0; i < 5; ++i) {
        double gap = stream.exponential(1);
        longest = std::max(longest, gap);
        block.hold(gap);
    }
    return {{"end", sim::time()}, {"longest", longest}};
}

ReplicationPlan plan(long long replications, unsigned jobs, Slice slice = {})
{
    ReplicationPlan p;
    p.replications = replications;
    p.baseSeed = 11;
    p.jobs = jobs;
    p.slice = slice;
    p.progress = false;
    return p;
}

TEST(Replications, RowsFollowFromTheSeedsAlone)
{
    ReplicationRows rows = runReplications(plan(6, 1), gapsModel);
    ASSERT_EQ(rows.rows.size(), 6u);
    EXPECT_EQ(rows.names, (std::vector<std::string>{"end", "longest"}));
    for (long long r = 0; r < 6; ++r) {
        const ReplicationRow& row = rows.rows[static_cast<std::size_t>(r)];
        EXPECT_EQ(row.replication, r);
        EXPECT_EQ(row.seed, derivedSeed(11, static_cast<std::uint64_t>(r)));
        RandomStream stream(row.seed);
        double end = 0;
        for (int i = 0; i < 5; ++i)
            end += stream.exponential(1);
        EXPECT_DOUBLE_EQ(row.values[0], end);
    }
    EXPECT_NE(rows.rows[0].values[0], rows.rows[1].values[0]);
}

TEST(Replications, EightThreadsGiveTheRowsOfOne)
{
    ReplicationRows one = runReplications(plan(24, 1), gapsModel);
    ReplicationRows eight = runReplications(plan(24, 8), gapsModel);
    ASSERT_EQ(eight.rows.size(), one.rows.size());
    for (std::size_t r = 0; r < one.rows.size(); ++r) {
        EXPECT_EQ(eight.rows[r].replication, one.rows[r].replication);
        EXPECT_EQ(eight.rows[r].seed, one.rows[r].seed);
        EXPECT_EQ(eight.rows[r].values, one.rows[r].values);
    }
    EXPECT_EQ(tableText(summarize(eight)), tableText(summarize(one)));
}

TEST(Replications, SlicesCoverEveryReplicationOnceAndGiveTheSameRows)
{
    ReplicationRows whole = runReplications(plan(10, 1), gapsModel);
    std::vector<ReplicationRows> parts;
    for (long long i = 0; i < 3; ++i)
        parts.push_back(runReplications(plan(10, 1, {i, 3}), gapsModel));
    EXPECT_EQ(parts[0].rows.size() + parts[1].rows.size() + parts[2].rows.size(), 10u);
    ReplicationRows merged = mergeRows({parts[2], parts[0], parts[1]});
    ASSERT_EQ(merged.rows.size(), whole.rows.size());
    for (std::size_t r = 0; r < whole.rows.size(); ++r) {
        EXPECT_EQ(merged.rows[r].replication, whole.rows[r].replication);
        EXPECT_EQ(merged.rows[r].values, whole.rows[r].values);
    }
    EXPECT_EQ(tableCsv(summarize(merged)), tableCsv(summarize(whole)));
}

struct SliceCase {
    long long replications;
    Slice slice;
    long long first;
    long long last;
};

TEST(Replications, SliceBoundsSplitEvenly)
{
    const SliceCase cases[] = {
        {10, {0, 3}, 0, 3}, {10, {1, 3}, 3, 6}, {10, {2, 3}, 6, 10}, {2, {1, 4}, 0, 1},
        {2, {0, 4}, 0, 0},  {1000000000, {7, 8}, 875000000, 1000000000},
    };
    for (const auto& c : cases) {
        auto [first, last] = sliceBounds(c.replications, c.slice);
        EXPECT_EQ(first, c.first) << c.replications << " " << c.slice.index << "/" << c.slice.count;
        EXPECT_EQ(last, c.last) << c.replications << " " << c.slice.index << "/" << c.slice.count;
    }
}

TEST(Replications, AFailingReplicationEndsTheExperimentNamingIt)
{
    auto model = [](Simulation&, std::uint64_t seed) -> Figures {
        if (seed == mixedReplicationSeed(11, 2))
            return {{"other", 1}};
        return {{"x", 1}};
    };
    try {
        runReplications(plan(4, 1), model);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "replication 2 answered other figures than the others");
    }
}

ReplicationRows scriptedRows(std::vector<double> values)
{
    ReplicationRows rows;
    rows.replications = static_cast<long long>(values.size());
    rows.baseSeed = 3;
    rows.names = {"x"};
    for (std::size_t i = 0; i < values.size(); ++i)
        rows.rows.push_back({static_cast<long long>(i), i + 100, {values[i]}});
    return rows;
}

TEST(ResultTable, MeanDeviationAndStudentInterval)
{
    std::vector<FigureSummary> table = summarize(scriptedRows({1, 2, 3, 4, 5}));
    ASSERT_EQ(table.size(), 1u);
    const FigureSummary& x = table[0];
    EXPECT_EQ(x.n, 5);
    EXPECT_DOUBLE_EQ(x.mean, 3);
    EXPECT_DOUBLE_EQ(x.deviation, std::sqrt(2.5));
    // t(0.975, 4 degrees of freedom) = 2.7764451051977987.
    double half = 2.7764451051977987 * std::sqrt(2.5) / std::sqrt(5.0);
    EXPECT_NEAR(x.lowerBound, 3 - half, 1e-12);
    EXPECT_NEAR(x.upperBound, 3 + half, 1e-12);
    EXPECT_EQ(x.min, 1);
    EXPECT_EQ(x.max, 5);

    EXPECT_EQ(tableText(table), "figure        n         mean           sd     ci95 low    ci95 high          min"
                                "          max\n"
                                "x             5       3.0000       1.5811       1.0368       4.9632       1.0000"
                                "       5.0000\n");
}

TEST(ResultTable, OneReplicationHasNoDeviationAndJsonSaysNull)
{
    ReplicationRows rows = scriptedRows({7});
    std::vector<FigureSummary> table = summarize(rows);
    EXPECT_TRUE(std::isnan(table[0].deviation));
    EXPECT_TRUE(std::isnan(table[0].lowerBound));
    nlohmann::json document = nlohmann::json::parse(tableJson(table, rows));
    EXPECT_EQ(document["replications"], 1);
    EXPECT_EQ(document["base_seed"], 3);
    EXPECT_EQ(document["figures"][0]["name"], "x");
    EXPECT_EQ(document["figures"][0]["mean"], 7.0);
    EXPECT_TRUE(document["figures"][0]["sd"].is_null());
    EXPECT_EQ(tableCsv(table), "figure,n,mean,sd,ci95_low,ci95_high,min,max\nx,1,7,nan,nan,nan,7,7\n");
}

TEST(RowsFiles, RoundTripExactly)
{
    ReplicationRows rows = scriptedRows({0.1, 1.0 / 3, -2.5e-300, 123456789.123456789});
    rows.replications = 10;
    ReplicationRows back = parseRowsCsv(rowsCsv(rows), "rows.csv");
    EXPECT_EQ(back.replications, 10);
    EXPECT_EQ(back.baseSeed, 3u);
    EXPECT_EQ(back.names, rows.names);
    ASSERT_EQ(back.rows.size(), rows.rows.size());
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        EXPECT_EQ(back.rows[i].replication, rows.rows[i].replication);
        EXPECT_EQ(back.rows[i].seed, rows.rows[i].seed);
        EXPECT_EQ(back.rows[i].values, rows.rows[i].values);
    }
}

struct BadRowsCase {
    const char* name;
    const char* text;
    const char* message;
    friend void PrintTo(const BadRowsCase& c, std::ostream* out) { *out << c.name; }
};

const BadRowsCase badRowsCases[] = {
    {"empty", "", "f.csv:1: not a rows file (its first line must start with \"# replications\")"},
    {"bad_header", "# replications ten base_seed 1\n", "f.csv:1: the first line must be \"# replications R base_seed S\""},
    {"no_columns", "# replications 2 base_seed 1\n", "f.csv:2: the column names are missing"},
    {"wrong_columns", "# replications 2 base_seed 1\nseed,replication\n", "f.csv:2: the columns must start with replication,seed"},
    {"short_row", "# replications 2 base_seed 1\nreplication,seed,x\n0,5\n", "f.csv:3: 2 fields, expected 3"},
    {"replication_out_of_range", "# replications 2 base_seed 1\nreplication,seed,x\n2,5,1\n",
        "f.csv:3: replication \"2\" is not one of 0 to 1"},
    {"negative_replication", "# replications 2 base_seed 1\nreplication,seed,x\n-1,5,1\n",
        "f.csv:3: replication \"-1\" is not one of 0 to 1"},
    {"bad_seed", "# replications 2 base_seed 1\nreplication,seed,x\n0,x,1\n", "f.csv:3: seed \"x\" is not a whole number"},
    {"bad_value", "# replications 2 base_seed 1\nreplication,seed,x\n0,5,1.5z\n", "f.csv:3: \"1.5z\" is not a number"},
};

class BadRows : public ::testing::TestWithParam<BadRowsCase> {};

TEST_P(BadRows, AreRefusedNamingTheLine)
{
    try {
        parseRowsCsv(GetParam().text, "f.csv");
        FAIL() << "accepted";
    } catch (const RowsError& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadRows, ::testing::ValuesIn(badRowsCases),
                         sim::testing::CaseName{});

struct MergeCase {
    const char* name;
    std::vector<std::vector<long long>> parts;
    const char* message;
    friend void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }
};

const MergeCase mergeCases[] = {
    {"missing_slice", {{0, 1, 2}, {6, 7}}, "missing replications: 3-5"},
    {"missing_last", {{0, 1, 2, 3, 4, 5, 6}}, "missing replications: 7"},
    {"duplicate_slice", {{0, 1, 2, 3}, {4, 5, 6, 7}, {4, 5, 6, 7}}, "duplicate replications: 4-7"},
    {"both", {{0, 2, 3, 4, 5, 6, 7}, {3}}, "missing replications: 1; duplicate replications: 3"},
};

class MergeRefusal : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeRefusal, NamesTheReplications)
{
    std::vector<ReplicationRows> parts;
    for (const auto& numbers : GetParam().parts) {
        ReplicationRows part;
        part.replications = 8;
        part.names = {"x"};
        for (long long r : numbers)
            part.rows.push_back({r, 0, {1}});
        parts.push_back(part);
    }
    try {
        mergeRows(parts);
        FAIL() << "merged";
    } catch (const RowsError& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeRefusal, ::testing::ValuesIn(mergeCases),
                         sim::testing::CaseName{});

TEST(RowsFiles, AnEmptySliceMergesWithTheOthers)
{
    // Four slices of two replications: two of them are empty.
    std::vector<ReplicationRows> parts;
    for (long long i = 0; i < 4; ++i)
        parts.push_back(parseRowsCsv(rowsCsv(runReplications(plan(2, 1, {i, 4}), gapsModel)), "part"));
    ReplicationRows merged = mergeRows(parts);
    EXPECT_EQ(merged.names, (std::vector<std::string>{"end", "longest"}));
    EXPECT_EQ(merged.rows.size(), 2u);
}

TEST(RowsFiles, MergeRefusesPartsOfDifferentExperiments)
{
    ReplicationRows a = scriptedRows({1, 2});
    ReplicationRows b = a;
    b.baseSeed = 4;
    EXPECT_THROW(mergeRows({a, b}), RowsError);
    b = a;
    b.names = {"y"};
    EXPECT_THROW(mergeRows({a, b}), RowsError);
    EXPECT_THROW(mergeRows({}), RowsError);
}

} // namespace
} // namespace sim
