// Replications: seeds, slices, the rows of a run, the summary table and its
// text, CSV and JSON, rows files and their merge.

#include <simulation/main_block.h>
#include <simulation/random_stream.h>
#include <simulation/replication_rows.h>
#include <simulation/replications.h>
#include <simulation/result_table.h>
#include <simulation/sequencing_set.h>

#include <nlohmann/json.hpp>

#include <simulation/resource.h>

#include "case_name.h"
#include "fatal_case.h"
#include "host_processors.h"
#include "scenario_trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace sim {
namespace {

// A small model: the main block holds for five exponential gaps of its own
// stream; the figures are the end time and the longest gap.
Figures gapsModel(Simulation& block, std::uint64_t seed)
{
    // The seed is the model's one source of randomness, so a replication can be repeated from its
    // seed alone. The first test below does that to predict the results.
    RandomStream stream(seed);
    double longest = 0;
    for (int i = 0; i < 5; ++i) {
        double gap = stream.exponential(1);
        longest = std::max(longest, gap);
        // Holding moves the simulated time on by the gap, so after the loop the time is the sum of
        // the five gaps.
        block.hold(gap);
    }
    // The order of the figures is the order of the names and of the values in the rows: "end" is
    // values[0] and "longest" is values[1].
    return {{"end", sim::time()}, {"longest", longest}};
}

// A valid plan on which the tests build. The default slice stands for the whole experiment.
ReplicationPlan plan(long long replications, unsigned jobs, Slice slice = {})
{
    ReplicationPlan p;
    p.replications = replications;
    // Tests that expect certain seeds repeat this 11, in calls such as derivedSeed(11, r) and
    // mixedReplicationSeed(11, r). Changing it here means changing it there.
    p.baseSeed = 11;
    p.jobs = jobs;
    p.slice = slice;
    p.progress = false;
    return p;
}

// Predicts the rows without running a simulation: the seed of replication r comes from the base
// seed and r, and the end time from drawing the same five gaps again.
TEST(Replications, RowsFollowFromTheSeedsAlone)
{
    ReplicationRows rows = runReplications(plan(6, 1), gapsModel);
    ASSERT_EQ(rows.rows.size(), 6u);
    EXPECT_EQ(rows.names, (std::vector<std::string>{"end", "longest"}));
    for (long long r = 0; r < 6; ++r) {
        const ReplicationRow& row = rows.rows[static_cast<std::size_t>(r)];
        EXPECT_EQ(row.replication, r);
        // The seed depends on the number of the replication and not on the order or thread it runs
        // in. The comparisons of threads and slices below rest on this.
        EXPECT_EQ(row.seed, derivedSeed(11, static_cast<std::uint64_t>(r)));
        RandomStream stream(row.seed);
        double end = 0;
        for (int i = 0; i < 5; ++i)
            end += stream.exponential(1);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so the test does not depend on
        // how the simulation adds up its clock.
        EXPECT_DOUBLE_EQ(row.values[0], end);
    }
    // Two replications with equal end times would mean that they shared a stream.
    EXPECT_NE(rows.rows[0].values[0], rows.rows[1].values[0]);
}

// Threads may finish their replications in any order, but the rows must come back sorted by
// replication, with the same seeds and bit for bit the same values.
TEST(Replications, EightThreadsGiveTheRowsOfOne)
{
    ReplicationRows one = runReplications(plan(24, 1), gapsModel);
    ReplicationRows eight = runReplications(plan(24, 8), gapsModel);
    ASSERT_EQ(eight.rows.size(), one.rows.size());
    for (std::size_t r = 0; r < one.rows.size(); ++r) {
        EXPECT_EQ(eight.rows[r].replication, one.rows[r].replication);
        EXPECT_EQ(eight.rows[r].seed, one.rows[r].seed);
        // Compares the doubles exactly. A tolerance would hide state shared between simulations on
        // different threads.
        EXPECT_EQ(eight.rows[r].values, one.rows[r].values);
    }
    // The tables are built from the rows in order, so equal rows must give the same text.
    EXPECT_EQ(tableText(summarize(eight)), tableText(summarize(one)));
}

// Runs ten replications once as a whole and once as three slices, then merges the slices and
// compares.
TEST(Replications, SlicesCoverEveryReplicationOnceAndGiveTheSameRows)
{
    ReplicationRows whole = runReplications(plan(10, 1), gapsModel);
    std::vector<ReplicationRows> parts;
    for (long long i = 0; i < 3; ++i)
        parts.push_back(runReplications(plan(10, 1, {i, 3}), gapsModel));
    // The slices hold 3, 3 and 4 rows. The sum alone would not reveal a replication run twice in
    // place of another; the comparison of the merged rows does.
    EXPECT_EQ(parts[0].rows.size() + parts[1].rows.size() + parts[2].rows.size(), 10u);
    // The parts are passed out of order, so the merge has to sort by replication and cannot simply
    // append.
    ReplicationRows merged = mergeRows({parts[2], parts[0], parts[1]});
    ASSERT_EQ(merged.rows.size(), whole.rows.size());
    for (std::size_t r = 0; r < whole.rows.size(); ++r) {
        EXPECT_EQ(merged.rows[r].replication, whole.rows[r].replication);
        EXPECT_EQ(merged.rows[r].values, whole.rows[r].values);
    }
    EXPECT_EQ(tableCsv(summarize(merged)), tableCsv(summarize(whole)));
}

// The expected bounds of one slice: first is its first replication and last is one past its end,
// so first == last is an empty slice.
struct SliceCase {
    long long replications;
    Slice slice;
    long long first;
    long long last;
};

// Slice i of k runs from floor(R * i / k) up to, but without, floor(R * (i + 1) / k). With 10
// replications and slice 1 of 3 that gives 3 and 6, and slice 2 of 3 gives 6 and 10. Since the end
// of one slice is the start of the next by the same formula, there is neither a gap nor an
// overlap. With more slices than replications some are empty: slice 0 of 4 over 2 replications
// goes from 0 to 0.
TEST(Replications, SliceBoundsSplitEvenly)
{
    const SliceCase cases[] = {
        {10, {0, 3}, 0, 3}, {10, {1, 3}, 3, 6}, {10, {2, 3}, 6, 10}, {2, {1, 4}, 0, 1},
        {2, {0, 4}, 0, 0},  {1000000000, {7, 8}, 875000000, 1000000000},
        // Products of the count and the replications far beyond 64 bits.
        {1000000000, {9300000000, 9300000001}, 999999999, 1000000000},
        {1000000000, {4650000000, 9300000001}, 499999999, 500000000},
        {LLONG_MAX, {LLONG_MAX - 1, LLONG_MAX}, LLONG_MAX - 1, LLONG_MAX},
        {LLONG_MAX, {1, 3}, LLONG_MAX / 3, LLONG_MAX / 3 * 2},
        {0, {0, 5}, 0, 0},
    };
    for (const auto& c : cases) {
        auto [first, last] = sliceBounds(c.replications, c.slice);
        // The loop runs over a plain table, so the message has to say which replications and slice
        // failed.
        EXPECT_EQ(first, c.first) << c.replications << " " << c.slice.index << "/" << c.slice.count;
        EXPECT_EQ(last, c.last) << c.replications << " " << c.slice.index << "/" << c.slice.count;
    }
}

// The default number of threads must count the processors this thread may run on, not those of the
// machine.
TEST(Replications, TheDefaultJobsFollowTheAffinityMask)
{
#if defined(__linux__)
    // On a thread of its own whose mask is cut to one, then two, of the
    // processors it had (what `taskset -c 2` does to a whole program).
    cpu_set_t original;
    // A pid of 0 means the calling thread. Its mask is the reference: the processors it holds are
    // the ones a narrower mask can be built from.
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    std::vector<std::size_t> allowed;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &original))
            allowed.push_back(cpu);
    }
    // A mask of two needs two allowed processors, so on a host that grants just one the second
    // round is skipped.
    for (std::size_t wanted : {std::size_t{1}, std::size_t{2}}) {
        if (allowed.size() < wanted)
            continue;
        // Stays 0 when the mask cannot be set, which fails the comparison below instead of passing
        // unnoticed.
        unsigned seen = 0;
        // On Linux the mask belongs to the thread. Cutting it on a separate thread leaves the
        // test's own thread, and the tests after it, with their processors.
        std::thread probe([&] {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (std::size_t i = 0; i < wanted; ++i)
                CPU_SET(allowed[i], &mask);
            if (sched_setaffinity(0, sizeof mask, &mask) == 0)
                seen = detail::availableProcessors();
        });
        // The join also orders the write of seen before the read that follows, so a plain variable
        // is enough.
        probe.join();
        EXPECT_EQ(seen, wanted);
    }
    // Back on the test's own thread, the count is again that of the full original mask.
    EXPECT_EQ(detail::availableProcessors(), allowed.size());
#else
    GTEST_SKIP() << "the affinity mask is set here on Linux only";
#endif
}

// Bad input must be refused with std::invalid_argument before the model is called even once, which
// the counter checks at the end.
TEST(Replications, BadPlansAndSlicesAreRefusedBeforeAnythingRuns)
{
    // The index must be from 0 to count - 1 and the count at least 1. Index 3 of 3 is the first
    // one too high.
    for (Slice bad : {Slice{0, 0}, Slice{-1, 3}, Slice{3, 3}, Slice{0, -2}})
        EXPECT_THROW(sliceBounds(10, bad), std::invalid_argument) << bad.index << "/" << bad.count;
    // A negative number of replications has no bounds. Zero is accepted here, as the table above
    // shows with the bounds 0 and 0, but runReplications refuses it.
    EXPECT_THROW(sliceBounds(-1, {0, 1}), std::invalid_argument);

    int runs = 0;
    // Counts its calls through a reference to the local variable. An increment shared by two
    // threads would need an atomic, but a correct refusal makes no call at all.
    auto counted = [&](Simulation&, std::uint64_t) -> Figures {
        ++runs;
        return {{"x", 1}};
    };
    struct BadPlan {
        const char* name;
        // Spoils one setting of a plan that is otherwise valid, so the refusal can come from that
        // setting alone.
        std::function<void(ReplicationPlan&)> change;
    };
    const BadPlan badPlans[] = {
        {"no replications", [](ReplicationPlan& p) { p.replications = 0; }},
        {"negative replications", [](ReplicationPlan& p) { p.replications = -5; }},
        {"a slice count of 0", [](ReplicationPlan& p) { p.slice = {0, 0}; }},
        {"a slice beyond the count", [](ReplicationPlan& p) { p.slice = {4, 4}; }},
        {"no seed rule", [](ReplicationPlan& p) { p.seedOf = nullptr; }},
    };
    for (const BadPlan& bad : badPlans) {
        // A fresh plan in each round, so that no earlier change carries over.
        ReplicationPlan p = plan(4, 2);
        bad.change(p);
        EXPECT_THROW(runReplications(p, counted), std::invalid_argument) << bad.name;
    }
    // The plan is fine this time and the model is the empty one.
    EXPECT_THROW(runReplications(plan(4, 1), ReplicationModel{}), std::invalid_argument);
    EXPECT_EQ(runs, 0);
}

// Replications 2 and beyond fail, each the way the case says; with one host
// thread and with two the message names replication 2 and its seed.
std::string firstOfEleven()
{
    // Messages about differing figures compare with replication 0, so this piece of text recurs in
    // the expectations below.
    return "replication 0 (seed " + std::to_string(mixedReplicationSeed(11, 0)) + ")";
}

// One way for a replication to fail. The test runs it in replication 2 and those after it, with 0
// and 1 succeeding.
struct FailureCase {
    const char* name;
    // Gets the main block and a cast of its own, for cases in which another process causes the
    // failure.
    std::function<Figures(Simulation&, testing::Cast&)> failing;
    // A std::string and not a C string, because some messages are put together with
    // firstOfEleven() when the table is built.
    std::string message; // what follows "replication 2 (seed S) "
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

// Covers exceptions, early ends and figures that do not match. The figures of replication 0 set
// the pattern: names, order and count have to agree, and figures are counted from 1 in the
// messages. Names are quoted with control characters escaped, so "y\n" appears as "y\x0a". A name
// that is empty or given twice is refused on its own account, without mention of replication 0.
const FailureCase failureCases[] = {
    {"std_exception", [](Simulation&, testing::Cast&) -> Figures { throw std::runtime_error("boom"); },
        "failed: boom"},
    {"not_a_std_exception", [](Simulation&, testing::Cast&) -> Figures { throw 42; },
        "failed: an exception that is not a std::exception"},
    {"exception_in_another_process",
        [](Simulation& block, testing::Cast& cast) -> Figures {
            // Process A throws at time 1, while the main block holds until 5. The exception has to
            // travel from that process to the caller of runReplications and end the replication
            // before the model can answer.
            cast.make("A", [](testing::ScriptedProcess&) { throw std::logic_error("in A"); }).activateAt(1);
            block.hold(5);
            return {{"x", 1}};
        },
        "failed: in A"},
    {"stop_by_the_model",
        [](Simulation& block, testing::Cast&) -> Figures {
            // After stop() the figures on the next line must not count as an answer. The
            // replication is reported as ended early.
            block.stop();
            return {{"x", 1}};
        },
        "ended (a process called stop()) before its model answered its figures"},
    {"stop_by_another_process",
        [](Simulation& block, testing::Cast& cast) -> Figures {
            // Here the stop comes from process A at time 1, during the main block's hold. The
            // outcome must be the same as when the model stops itself.
            cast.make("A", [&block](testing::ScriptedProcess&) { block.stop(); }).activateAt(1);
            block.hold(5);
            return {{"x", 1}};
        },
        "ended (a process called stop()) before its model answered its figures"},
    {"other_figures", [](Simulation&, testing::Cast&) -> Figures { return {{"other", 1}}; },
        "answered other figures than the first one: figure 1 is \"other\" where " + firstOfEleven() +
            " has \"x\""},
    {"a_figure_missing", [](Simulation&, testing::Cast&) -> Figures { return {}; },
        "answered other figures than the first one: 0 figures where " + firstOfEleven() + " has 1 (no \"x\")"},
    {"a_figure_besides", [](Simulation&, testing::Cast&) -> Figures { return {{"x", 1}, {"y\n", 2}}; },
        "answered other figures than the first one: 2 figures where " + firstOfEleven() +
            " has 1 (\"y\\x0a\" besides)"},
    {"a_name_given_twice", [](Simulation&, testing::Cast&) -> Figures { return {{"x", 1}, {"x", 2}}; },
        "answered figure \"x\" twice"},
    {"a_figure_without_a_name", [](Simulation&, testing::Cast&) -> Figures { return {{"", 1}}; },
        "answered figure 1 without a name"},
};

class ReplicationFailure : public ::testing::TestWithParam<FailureCase> {};

// Checks the full message with one thread and with two. Replications 2 to 5 would all fail, and
// with two threads a later one may fail first, yet the message must name the lowest, replication
// 2.
TEST_P(ReplicationFailure, EndsTheExperimentNamingTheReplicationAndItsSeed)
{
    const FailureCase& c = GetParam();
    auto model = [&](Simulation& block, std::uint64_t seed) -> Figures {
        // Made anew in each call, so replications on different threads share no processes, and
        // kept until the failing function has returned or thrown.
        testing::Cast cast;
        for (long long r = 0; r < 2; ++r) {
            // The model is not told its number, so it recognises replications 0 and 1 by comparing
            // the seed with the one computed for them.
            if (seed == mixedReplicationSeed(11, r)) {
                block.hold(1);
                return {{"x", 1}};
            }
        }
        return c.failing(block, cast);
    };
    const std::string expected =
        "replication 2 (seed " + std::to_string(mixedReplicationSeed(11, 2)) + ") " + c.message;
    for (unsigned jobs : {1u, 2u}) {
        try {
            runReplications(plan(6, jobs), model);
            // ADD_FAILURE() goes on with the loop, so the run with two jobs is still tried when
            // the one with a single job did not throw.
            ADD_FAILURE() << "no exception with " << jobs << " jobs";
        } catch (const std::runtime_error& error) {
            // The expected text is a std::string, so == compares characters here although what()
            // answers a pointer.
            EXPECT_EQ(error.what(), expected) << jobs << " jobs";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplicationFailure, ::testing::ValuesIn(failureCases),
                         sim::testing::CaseName{});

// A replication that cannot go on ends the program, naming itself and its seed.
Figures stuckAtReplicationOne(Simulation& block, std::uint64_t seed, const std::function<void(Simulation&)>& stuck)
{
    if (seed == mixedReplicationSeed(11, 1))
        stuck(block);
    block.hold(1);
    return {{"x", 1}};
}

// The last field is a pattern matched against the program's message. The parentheses are escaped
// to stand for themselves, and ".*" covers the seed.
const testing::FatalCase stuckCases[] = {
    {"main_block_passive",
        [] {
            runReplications(plan(3, 1), [](Simulation& block, std::uint64_t seed) {
                return stuckAtReplicationOne(block, seed, [](Simulation& b) {
                    // The worker ends at time 1 and leaves nobody scheduled.
                    testing::Cast cast;
                    // The worker has no actions, so it ends as soon as it runs at time 1.
                    cast.make("W").activateAt(1);
                    // The main block leaves the schedule without anyone left to activate it again.
                    // Once the worker has ended nothing is scheduled, and the run cannot go on.
                    b.passivate();
                });
            });
        },
        "simulation: replication 1 \\(seed .*\\): the run cannot go on"},
    {"resource_deadlock_with_two_jobs",
        [] {
            runReplications(plan(3, 2), [](Simulation& block, std::uint64_t seed) {
                return stuckAtReplicationOne(block, seed, [](Simulation&) {
                    // The resource has one unit and the main block asks for two. No release could
                    // satisfy that, so this must be reported as a deadlock, here with two threads
                    // at work.
                    Resource resource(1);
                    resource.acquire(2);
                });
            });
        },
        "simulation: replication 1 \\(seed .*\\): deadlock"},
};

class StuckReplication : public testing::FatalRun {};

TEST_P(StuckReplication, EndsTheProgramNamingItself)
{
    // The program ends instead of throwing, so the case goes through the helper for fatal runs and
    // not through a try block.
    expectFatal(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, StuckReplication, ::testing::ValuesIn(stuckCases), sim::testing::CaseName{});

// The short form of the check for differing figures: one thread, four replications, and only
// replication 2 deviates. Replication 3 answers correctly and must not matter.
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
        EXPECT_EQ(error.what(), "replication 2 (seed " + std::to_string(mixedReplicationSeed(11, 2)) +
                                    ") answered other figures than the first one: figure 1 is \"other\" where " +
                                    firstOfEleven() + " has \"x\"");
    }
}

// Replication 0 answers other names than the rest, and answers last: it
// waits until replication 2 has started, which the other thread starts only
// once it has answered replication 1. The one named is replication 1, the
// lowest that differs from the first, as with one thread; not the one that
// happened to answer last.
TEST(Replications, OtherFiguresAreNamedTheSameWhateverTheOrderOfAnswers)
{
    // Shared by the copies of the model. Capturing the pointer by value keeps the flag alive for
    // as long as a copy exists, and the atomic makes it usable from both threads.
    auto secondStarted = std::make_shared<std::atomic<bool>>(false);
    auto model = [secondStarted](Simulation&, std::uint64_t seed) -> Figures {
        // Tells replication 0 that replication 2 has started, and so that replication 1 has
        // already answered.
        if (seed == mixedReplicationSeed(11, 2))
            secondStarted->store(true);
        // Replications 1 to 5 agree with one another and differ from replication 0. Still,
        // replication 0 is the one that sets the pattern, and the others count as deviating.
        if (seed != mixedReplicationSeed(11, 0))
            return {{"x", 1}};
        // Bounded, so that a run whose other thread the system refused ends.
        for (int waited = 0; waited < 10000 && !secondStarted->load(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {{"y", 1}};
    };
    try {
        runReplications(plan(6, 2), model);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        // Replication 0 answered after replication 1, so a comparison made in order of arrival
        // would blame replication 0. The message must compare by number: 1 has "x" where 0 has
        // "y".
        EXPECT_EQ(error.what(), "replication 1 (seed " + std::to_string(mixedReplicationSeed(11, 1)) +
                                    ") answered other figures than the first one: figure 1 is \"x\" where " +
                                    firstOfEleven() + " has \"y\"");
    }
}

// Builds the rows of a complete experiment with one figure "x" from given values, without running
// a simulation. The numbers are easy to recognise in files: base seed 3 and seeds 100, 101 and so
// on, which are not derived from the base seed.
ReplicationRows scriptedRows(std::vector<double> values)
{
    ReplicationRows rows;
    // Claims as many replications as there are values. Tests that want an incomplete set of rows
    // change this afterwards.
    rows.replications = static_cast<long long>(values.size());
    rows.baseSeed = 3;
    rows.names = {"x"};
    for (std::size_t i = 0; i < values.size(); ++i)
        rows.rows.push_back({static_cast<long long>(i), i + 100, {values[i]}});
    return rows;
}

TEST(ResultTable, MeanDeviationAndStudentInterval)
{
    // For 1 to 5 the mean is 3 and the squared distances add up to 4 + 1 + 0 + 1 + 4 = 10. Divided
    // by n - 1 = 4 this gives the variance 2.5. Dividing by n would give 2 and fail below.
    std::vector<FigureSummary> table = summarize(scriptedRows({1, 2, 3, 4, 5}));
    ASSERT_EQ(table.size(), 1u);
    const FigureSummary& x = table[0];
    EXPECT_EQ(x.n, 5);
    EXPECT_DOUBLE_EQ(x.mean, 3);
    EXPECT_DOUBLE_EQ(x.deviation, std::sqrt(2.5));
    // t(0.975, 4 degrees of freedom) = 2.7764451051977987.
    double half = 2.7764451051977987 * std::sqrt(2.5) / std::sqrt(5.0);
    // The half width is 2.7764 * 1.5811 / 2.2361, about 1.9632, so the interval runs from 1.0368
    // to 4.9632. The small tolerance leaves room for rounding in the computed quantile.
    EXPECT_NEAR(x.lowerBound, 3 - half, 1e-12);
    EXPECT_NEAR(x.upperBound, 3 + half, 1e-12);
    EXPECT_EQ(x.min, 1);
    EXPECT_EQ(x.max, 5);

    // The layout is compared character by character, so a change of column width or of the four
    // decimals shows up here.
    EXPECT_EQ(tableText(table), "figure        n         mean           sd     ci95 low    ci95 high          min"
                                "          max\n"
                                "x             5       3.0000       1.5811       1.0368       4.9632       1.0000"
                                "       5.0000\n");
}

// With one value the divisor n - 1 is 0, so there is neither a deviation nor an interval, while
// the mean, minimum and maximum still exist.
TEST(ResultTable, OneReplicationHasNoDeviationAndJsonSaysNull)
{
    ReplicationRows rows = scriptedRows({7});
    std::vector<FigureSummary> table = summarize(rows);
    // NaN is unequal to itself, so it has to be tested with isnan.
    EXPECT_TRUE(std::isnan(table[0].deviation));
    EXPECT_TRUE(std::isnan(table[0].lowerBound));
    // JSON has no way to write NaN as a number. Parsing the text first also proves that the output
    // is valid JSON.
    nlohmann::json document = nlohmann::json::parse(tableJson(table, rows));
    EXPECT_EQ(document["replications"], 1);
    EXPECT_EQ(document["base_seed"], 3);
    EXPECT_EQ(document["figures"][0]["name"], "x");
    EXPECT_EQ(document["figures"][0]["mean"], 7.0);
    EXPECT_TRUE(document["figures"][0]["sd"].is_null());
    // CSV keeps the word nan in the fields without a value, and whole numbers are written without
    // decimals.
    EXPECT_EQ(tableCsv(table), "figure,n,mean,sd,ci95_low,ci95_high,min,max\nx,1,7,nan,nan,nan,7,7\n");
}

// A summary in which only the name varies. The numbers are exact in binary, so their printed forms
// hold no rounding. They are not the statistics of any rows.
FigureSummary namedSummary(std::string name)
{
    FigureSummary summary;
    summary.name = std::move(name);
    summary.n = 2;
    summary.mean = 1.25;
    summary.deviation = 0.5;
    summary.lowerBound = -3.25;
    summary.upperBound = 5.75;
    summary.min = 1;
    summary.max = 1.5;
    return summary;
}

TEST(ResultTable, AnyNameKeepsTheTableWhole)
{
    // The numeric columns that namedSummary() produces, as they follow a padded name.
    const std::string numbers = "        2       1.2500       0.5000      -3.2500       5.7500       1.0000       1.5000\n";
    const std::string longName(600, 'w');
    // One name far longer than the column and one with characters that would break a line or act
    // on a terminal.
    std::string text = tableText({namedSummary(longName), namedSummary("two\nlines\tand \\ \x1b")});
    std::string header = "figure" + std::string(594, ' ') +
                         "        n         mean           sd     ci95 low    ci95 high          min          max\n";
    // The longest name sets the width of the first column, here 600 characters. The second name
    // takes 23 characters once its line end, tab, backslash and escape character are written out,
    // so it is padded by 600 - 23 blanks.
    EXPECT_EQ(text, header + longName + numbers + "two\\nlines\\tand \\\\ \\x1b" + std::string(600 - 23, ' ') + numbers);

    // UTF-8 names align by their characters; numbers beyond the column widen it.
    FigureSummary huge = namedSummary("\u00e9t\u00e9");
    // The name has three characters but five bytes. Padding by bytes would shift the row two
    // places to the left. The value 1e20 is exactly representable, so its digits are certain.
    huge.max = 1e20;
    EXPECT_EQ(tableText({huge}), "figure        n         mean           sd     ci95 low    ci95 high          min          max\n"
                                 "\u00e9t\u00e9           2       1.2500       0.5000      -3.2500       5.7500       1.0000"
                                 " 100000000000000000000.0000\n");

    // CSV keeps the name as it is, line end included, by quoting the field and doubling the quotes
    // inside. The text table escapes such characters instead.
    EXPECT_EQ(tableCsv({namedSummary("wait, \"mean\"\nnext")}),
              "figure,n,mean,sd,ci95_low,ci95_high,min,max\n\"wait, \"\"mean\"\"\nnext\",2,1.25,0.5,-3.25,5.75,1,1.5\n");

    ReplicationRows rows = scriptedRows({1, 2});
    // The byte 0xff cannot occur in UTF-8, and JSON text has to be valid UTF-8. It is replaced by
    // U+FFFD, whose three bytes are ef bf bd, so the document can still be parsed.
    nlohmann::json document = nlohmann::json::parse(tableJson({namedSummary("bad \xff byte")}, rows));
    EXPECT_EQ(document["figures"][0]["name"], "bad \xef\xbf\xbd byte");
}

// A model may answer no figures. The replications still count as rows, just without values, and
// the tables consist of their header.
TEST(ResultTable, AModelWithoutFiguresGivesTablesWithoutRows)
{
    ReplicationRows rows = runReplications(plan(3, 2), [](Simulation&, std::uint64_t) { return Figures{}; });
    EXPECT_TRUE(rows.names.empty());
    ASSERT_EQ(rows.rows.size(), 3u);
    std::vector<FigureSummary> table = summarize(rows);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(tableCsv(table), "figure,n,mean,sd,ci95_low,ci95_high,min,max\n");
    // Writing, parsing and merging must keep the three rows although they hold nothing but the
    // replication and its seed. Losing them would make the replications look missing to the merge.
    ReplicationRows back = mergeRows({parseRowsCsv(rowsCsv(rows), "none.csv")}, {"none.csv"});
    EXPECT_EQ(back.rows.size(), 3u);
    EXPECT_TRUE(back.names.empty());
}

TEST(RowsFiles, RoundTripExactly)
{
    // Neither 0.1 nor 1/3 has an exact binary form, so they survive only if enough digits are
    // written. The other values add a tiny exponent, a sign and a long fraction.
    ReplicationRows rows = scriptedRows({0.1, 1.0 / 3, -2.5e-300, 123456789.123456789});
    // Four rows of ten claimed. The file of one slice looks like this, so parsing has to accept
    // it; whether replications are missing is for the merge to judge.
    rows.replications = 10;
    ReplicationRows back = parseRowsCsv(rowsCsv(rows), "rows.csv");
    EXPECT_EQ(back.replications, 10);
    EXPECT_EQ(back.baseSeed, 3u);
    EXPECT_EQ(back.names, rows.names);
    ASSERT_EQ(back.rows.size(), rows.rows.size());
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        EXPECT_EQ(back.rows[i].replication, rows.rows[i].replication);
        EXPECT_EQ(back.rows[i].seed, rows.rows[i].seed);
        // An exact comparison, because rows that passed through a file must give the same tables
        // as rows that did not.
        EXPECT_EQ(back.rows[i].values, rows.rows[i].values);
    }
}

// The text of a rows file with one fault, and the whole message expected for it.
struct BadRowsCase {
    const char* name;
    const char* text;
    const char* message;
    friend void PrintTo(const BadRowsCase& c, std::ostream* out) { *out << c.name; }
};

// A message starts with the file name and the line of the fault, counted from 1, and line ends
// inside quotes count too. Limits are tried one step beyond: 18446744073709551616 is 2^64 for a
// seed, 9223372036854775808 is 2^63 for a signed number. In the control character case the literal
// is split after \x01 because the b that follows would otherwise be read as another hexadecimal
// digit. A missing final line end is an error by itself, since a number cut short can still look
// like a number.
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
    // The last row cut short in the middle of a number: "42" of "4123.5".
    {"cut_short", "# replications 2 base_seed 1\nreplication,seed,x\n0,5,4123.5\n1,6,42",
        "f.csv:4: the last line has no line end (the file was cut short)"},
    {"header_cut_short", "# replications 2 base_seed 1", "f.csv:1: the first line has no line end (the file was cut short)"},
    {"empty_line", "# replications 2 base_seed 1\nreplication,seed,x\n0,5,1\n\n1,6,2\n", "f.csv:4: an empty line"},
    {"blank_in_number", "# replications 2 base_seed 1\nreplication,seed,x\n0,5, 1\n", "f.csv:3: \" 1\" is not a number"},
    {"plus_sign", "# replications 2 base_seed 1\nreplication,seed,x\n0,5,+1\n", "f.csv:3: \"+1\" is not a number"},
    {"hexadecimal", "# replications 2 base_seed 1\nreplication,seed,x\n0,5,0x10\n", "f.csv:3: \"0x10\" is not a number"},
    {"beyond_doubles", "# replications 2 base_seed 1\nreplication,seed,x\n0,5,1e999\n", "f.csv:3: \"1e999\" is not a number"},
    {"seed_beyond_64_bits", "# replications 2 base_seed 1\nreplication,seed,x\n0,18446744073709551616,1\n",
        "f.csv:3: seed \"18446744073709551616\" is not a whole number"},
    {"replications_beyond_64_bits", "# replications 9223372036854775808 base_seed 1\n",
        "f.csv:1: the first line must be \"# replications R base_seed S\""},
    {"header_with_more", "# replications 2 base_seed 1 extra\n", "f.csv:1: the first line must be \"# replications R base_seed S\""},
    {"unclosed_quote", "# replications 2 base_seed 1\nreplication,seed,\"x\n0,5,1\n", "f.csv:2: a quoted field is not closed"},
    {"text_after_quote", "# replications 2 base_seed 1\nreplication,seed,\"x\"y\n", "f.csv:2: text after the closing quote of a field"},
    {"stray_quote", "# replications 2 base_seed 1\nreplication,seed,x\"y\n", "f.csv:2: a double quote inside a field that does not start with one"},
    {"lone_carriage_return", "# replications 2 base_seed 1\nreplication,seed,x\r0,5,1\n", "f.csv:2: a carriage return that does not end a line"},
    // A quoted name over two lines: the row after it is on line 4.
    {"line_count_after_a_quoted_line_end", "# replications 2 base_seed 1\nreplication,seed,\"a\nb\"\n0,5\n",
        "f.csv:4: 2 fields, expected 3"},
    {"parameter_without_kind", "# replications 2 base_seed 1\n# parameter servers\nreplication,seed,x\n",
        "f.csv:2: a parameter line must be \"# parameter NAME KIND VALUE\", NAME letters, digits, - and _, KIND "
        "integer, real, text, flag or choice"},
    {"parameter_of_an_unknown_kind", "# replications 2 base_seed 1\n# parameter servers number 3\nreplication,seed,x\n",
        "f.csv:2: a parameter line must be \"# parameter NAME KIND VALUE\", NAME letters, digits, - and _, KIND "
        "integer, real, text, flag or choice"},
    {"parameter_with_a_bad_name", "# replications 2 base_seed 1\n# parameter 3x integer 3\nreplication,seed,x\n",
        "f.csv:2: a parameter line must be \"# parameter NAME KIND VALUE\", NAME letters, digits, - and _, KIND "
        "integer, real, text, flag or choice"},
    {"parameter_not_of_its_kind",
        "# replications 2 base_seed 1\n# parameter a integer 1\n# parameter servers integer 3.5\nreplication,seed,x\n",
        "f.csv:3: parameter servers: \"3.5\" is not an integer"},
    {"parameter_integer_beyond_64_bits", "# replications 2 base_seed 1\n# parameter n2 integer 9223372036854775808\n",
        "f.csv:2: parameter n2: \"9223372036854775808\" is beyond the 64-bit integers"},
    {"parameter_real_not_finite", "# replications 2 base_seed 1\n# parameter rate real inf\n",
        "f.csv:2: parameter rate: \"inf\" is not a finite number"},
    {"parameter_flag_not_true_or_false", "# replications 2 base_seed 1\n# parameter fast flag yes\n",
        "f.csv:2: parameter fast: \"yes\" is not true or false"},
    {"parameter_choice_not_a_word", "# replications 2 base_seed 1\n# parameter order choice last in\n",
        "f.csv:2: parameter order: \"last in\" is not a word of letters, digits and . _ + -"},
    {"parameter_text_with_a_control_character", "# replications 2 base_seed 1\n# parameter label text a\x01" "b\n",
        "f.csv:2: parameter label: \"a\\x01b\" holds a control character"},
    {"parameter_text_with_a_lone_carriage_return", "# replications 2 base_seed 1\n# parameter label text a\rb\n",
        "f.csv:2: parameter label: \"a\\x0db\" holds a control character"},
    {"parameter_given_twice",
        "# replications 2 base_seed 1\n# parameter servers integer 3\n# parameter servers integer 3\nreplication,seed,x\n",
        "f.csv:3: parameter servers is given twice"},
    {"parameter_line_cut_short", "# replications 2 base_seed 1\n# parameter servers integer 3",
        "f.csv:2: the line has no line end (the file was cut short)"},
    {"columns_after_parameters", "# replications 2 base_seed 1\n# parameter a integer 1\nseed,replication\n",
        "f.csv:3: the columns must start with replication,seed"},
    {"columns_missing_after_parameters", "# replications 2 base_seed 1\n# parameter a integer 1\n",
        "f.csv:3: the column names are missing"},
    {"row_after_parameters", "# replications 2 base_seed 1\n# parameter a integer 1\nreplication,seed,x\n0,5\n",
        "f.csv:4: 2 fields, expected 3"},
};

class BadRows : public ::testing::TestWithParam<BadRowsCase> {};

// A bad field is quoted on one line and cut short, whatever it holds: the
// message of a file of junk is not the junk.
TEST(RowsFiles, ABadFieldIsQuotedOnOneLineAndCutShort)
{
    // The length 5 is given because the text starts with a null character, at which the
    // constructor from a plain C string would stop.
    std::string junk = std::string("\0\x1b[2J", 5) + std::string(200, 'y');
    try {
        parseRowsCsv("# replications 2 base_seed 1\nreplication,seed,x\n0,5," + junk + "\n", "f.csv");
        FAIL() << "accepted";
    } catch (const RowsError& error) {
        // Of the 205 bytes the message keeps the first 60, the five special ones and 55 times y,
        // and marks the cut with dots. The escapes are added to the kept bytes and do not count
        // towards the 60.
        EXPECT_EQ(std::string(error.what()), "f.csv:3: \"\\x00\\x1b[2J" + std::string(55, 'y') + "...\" is not a number");
    }
}

// Rows files saved by an editor that puts a byte order mark first, with CR
// LF line ends, read as the file that was written.
TEST(RowsFiles, AByteOrderMarkIsNotPartOfTheFirstLine)
{
    ReplicationRows rows = scriptedRows({1.5, 2.5});
    std::string text = rowsCsv(rows);
    // The three bytes of the UTF-8 byte order mark. Left in place, they would keep the first line
    // from starting with "# replications".
    std::string edited = "\xef\xbb\xbf";
    for (char c : text)
        edited += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ReplicationRows back = parseRowsCsv(edited, "edited.csv");
    EXPECT_EQ(back.replications, rows.replications);
    EXPECT_EQ(back.names, rows.names);
    ASSERT_EQ(back.rows.size(), 2u);
    // The last value of a line stands right before the line end, so a carriage return left over
    // would spoil exactly this field.
    EXPECT_EQ(back.rows[1].values, rows.rows[1].values);
}

// Parses the text of the case under the name f.csv, which the expected messages start with.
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

// Parts given by the replication numbers they hold, with the refusal the merge must answer.
struct MergeCase {
    const char* name;
    std::vector<std::vector<long long>> parts;
    const char* message;
    friend void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }
};

// The test claims eight replications, 0 to 7. Neighbouring numbers are joined into ranges, so 3, 4
// and 5 are reported as 3-5. When numbers are missing and others are duplicated, one message names
// both, with the missing ones first.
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
    // Builds parts that agree in everything but their numbers, so that the merge can object to
    // nothing else.
    for (const auto& numbers : GetParam().parts) {
        ReplicationRows part;
        part.replications = 8;
        part.names = {"x"};
        for (long long r : numbers)
            part.rows.push_back({r, 0, {1}});
        parts.push_back(part);
    }
    try {
        // No file names are passed, and the expected messages name none.
        mergeRows(parts);
        FAIL() << "merged";
    } catch (const RowsError& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeRefusal, ::testing::ValuesIn(mergeCases),
                         sim::testing::CaseName{});

TEST(RowsFiles, NamesWithCommasQuotesAndLineEndsRoundTrip)
{
    ReplicationRows rows = scriptedRows({1.5, -2, std::numeric_limits<double>::infinity()});
    // Names that need quoting for different reasons, a line end of two characters, and an empty
    // name, which is allowed in a rows file although a model may not answer one.
    rows.names = {"wait, mean", "say \"hi\"", "two\nlines", "cr\r\nlf", "", "plain"};
    for (auto& row : rows.rows)
        row.values = {1, 2, 3, 4, 5, row.values[0]};
    std::string text = rowsCsv(rows);
    // The empty name is written as nothing between two commas, and the line end inside a quoted
    // name stays as it is.
    EXPECT_NE(text.find("replication,seed,\"wait, mean\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\nlf\",,plain\n"),
              std::string::npos)
        << text;
    ReplicationRows back = parseRowsCsv(text, "rows.csv");
    EXPECT_EQ(back.names, rows.names);
    ASSERT_EQ(back.rows.size(), rows.rows.size());
    // The last column holds the scripted values, so this also shows that infinity survives the
    // file.
    for (std::size_t i = 0; i < rows.rows.size(); ++i)
        EXPECT_EQ(back.rows[i].values, rows.rows[i].values);
    // The same file with CR LF line ends outside the quotes reads the same.
    std::string crlf;
    bool quoted = false;
    for (char c : text) {
        // Each quote flips the state. A doubled quote inside a field flips it twice and so leaves
        // it unchanged, which is enough to tell the line ends inside names from those of the file.
        quoted = c == '"' ? !quoted : quoted;
        // Adding a carriage return inside the quotes would change the name "two\nlines" itself,
        // and the comparison below would fail for that reason.
        if (c == '\n' && !quoted)
            crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(parseRowsCsv(crlf, "rows.csv").names, rows.names);
    EXPECT_EQ(mergeRows({back}).names, rows.names);
}

TEST(RowsFiles, AClaimOfVeryManyReplicationsCostsOnlyTheRowsPresent)
{
    // 2^63 - 1 replications claimed, two present: the refusal names the gap
    // at once, it never walks or stores the missing numbers one by one.
    std::string text = "# replications 9223372036854775807 base_seed 1\nreplication,seed,x\n0,5,1\n7,6,2\n";
    // Reading must succeed: rows 0 and 7 are valid for the claimed count, and the gaps between
    // them are not yet an error.
    ReplicationRows rows = parseRowsCsv(text, "big.csv");
    try {
        mergeRows({rows}, {"big.csv"});
        FAIL() << "merged";
    } catch (const RowsError& error) {
        // The last number is 2^63 - 2, one less than the count, because replications are numbered
        // from 0.
        EXPECT_STREQ(error.what(), "missing replications: 1-6, 8-9223372036854775806");
    }
}

TEST(RowsFiles, ARefusalListsTheFirstTwentyRangesAndCountsTheRest)
{
    // Replications 0, 2, 4, ..., 60 of 62: 31 gaps of one.
    ReplicationRows part;
    // The numbers go from 0 to 61. The rows hold the even ones, so the odd ones from 1 to 61 are
    // missing and no two of them form a range.
    part.replications = 62;
    part.names = {"x"};
    for (long long r = 0; r < 62; r += 2)
        part.rows.push_back({r, 0, {1}});
    try {
        mergeRows({part});
        FAIL() << "merged";
    } catch (const RowsError& error) {
        // Twenty ranges, 1 to 39, are listed. The eleven from 41 to 61 are only counted, once as
        // replications and once as ranges; the two counts agree because each gap is a single
        // number.
        EXPECT_STREQ(error.what(), "missing replications: 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, "
                                   "35, 37, 39 and 11 more in 11 more ranges");
    }
}

// Each round spoils one thing in a copy of a, so the message can be traced to that change.
TEST(RowsFiles, MergeRefusalsNameTheFiles)
{
    ReplicationRows a = scriptedRows({1, 2});
    ReplicationRows b = a;
    b.baseSeed = 4;
    try {
        // The names belong to the parts by position. The first part is the one the others are
        // measured against, so b.csv is reported as the deviating file.
        mergeRows({a, b}, {"a.csv", "b.csv"});
        FAIL() << "merged";
    } catch (const RowsError& error) {
        EXPECT_STREQ(error.what(),
                     "b.csv comes from another experiment (replications 2 base_seed 4) than a.csv (replications 2 "
                     "base_seed 3)");
    }
    // Restores the base seed. Otherwise the next merge would be refused for the seed again and not
    // for the figures.
    b = a;
    b.names = {"y"};
    try {
        mergeRows({a, b}, {"a.csv", "b.csv"});
        FAIL() << "merged";
    } catch (const RowsError& error) {
        EXPECT_STREQ(error.what(), "b.csv has other figures than a.csv");
    }
    b = a;
    // Gives one row two values where there is a single name. The merge must check the rows even
    // with just one part, since rows built in memory have not been through the parser.
    b.rows[1].values.push_back(3);
    EXPECT_THROW(mergeRows({b}), RowsError);
}

// One parameter of each kind, texts that need care among them.
std::vector<ParameterValue> everyKind()
{
    // The label has quotes, a comma, a character of two bytes and a blank at its end, which is
    // easily lost in a file. The empty text checks that nothing after the kind is a value too.
    return {{"servers", ParameterKind::integer, "-3"},      {"rate", ParameterKind::real, "0.25"},
            {"label", ParameterKind::text, "two \"words\", caf\u00e9 "}, {"empty", ParameterKind::text, ""},
            {"fast", ParameterKind::flag, "true"},          {"discipline", ParameterKind::choice, "lifo"}};
}

TEST(RowsFiles, ParametersRoundTrip)
{
    ReplicationRows rows = scriptedRows({1.5, 2});
    rows.parameters = everyKind();
    std::string text = rowsCsv(rows);
    // Parameter lines stand between the first line and the column names. A value runs unquoted to
    // the end of its line, so the label keeps its quotes and final blank, and the empty text
    // leaves a blank after the word text.
    EXPECT_EQ(text, "# replications 2 base_seed 3\n"
                    "# parameter servers integer -3\n"
                    "# parameter rate real 0.25\n"
                    "# parameter label text two \"words\", caf\u00e9 \n"
                    "# parameter empty text \n"
                    "# parameter fast flag true\n"
                    "# parameter discipline choice lifo\n"
                    "replication,seed,x\n0,100,1.5\n1,101,2\n");
    ReplicationRows back = parseRowsCsv(text, "rows.csv");
    EXPECT_EQ(back.parameters, rows.parameters);
    EXPECT_EQ(back.rows.size(), 2u);
    // The merge has to carry the parameters over from its parts to the result.
    EXPECT_EQ(mergeRows({back}).parameters, rows.parameters);

    // CR LF line ends; an empty text whose blank was lost; a real as a hand
    // would write it, kept in its written form.
    std::string edited = "# replications 2 base_seed 3\r\n# parameter empty text\r\n# parameter rate real 0.250\r\n"
                         "replication,seed,x\r\n0,100,1.5\r\n";
    ReplicationRows read = parseRowsCsv(edited, "edited.csv");
    // Reading normalises a real, so 0.250 becomes 0.25. Without that, a file edited by hand would
    // seem to have other parameter values in a merge.
    EXPECT_EQ(read.parameters, (std::vector<ParameterValue>{{"empty", ParameterKind::text, ""},
                                                            {"rate", ParameterKind::real, "0.25"}}));
    EXPECT_EQ(read.rows.size(), 1u);
}

// Writing checks what reading would refuse. A bad parameter is a fault of the caller here and not
// of a file, so the exception is std::invalid_argument and not RowsError.
TEST(RowsFiles, AParameterThatARowsFileCannotCarryIsRefused)
{
    ReplicationRows rows = scriptedRows({1});
    // Blanks separate the name from the kind and the value, so a name with a blank could not be
    // read back.
    rows.parameters = {{"two words", ParameterKind::integer, "1"}};
    EXPECT_THROW(rowsCsv(rows), std::invalid_argument);
    // The value ends with its line, so a line end within it would turn the rest into a line of its
    // own.
    rows.parameters = {{"label", ParameterKind::text, "two\nlines"}};
    EXPECT_THROW(rowsCsv(rows), std::invalid_argument);
    // The text must suit its kind as well: "three" is not an integer.
    rows.parameters = {{"servers", ParameterKind::integer, "three"}};
    EXPECT_THROW(rowsCsv(rows), std::invalid_argument);
}

TEST(RowsFiles, MergeRefusesPartsMadeWithOtherParameterValues)
{
    ReplicationRows a = scriptedRows({1, 2});
    a.parameters = {{"servers", ParameterKind::integer, "3"}, {"label", ParameterKind::text, "x"}};
    struct Change {
        std::vector<ParameterValue> parameters;
        const char* message;
    };
    // The differences tried are a value, a kind with the same text, a parameter missing from b,
    // one added in b, and none at all in b. Where the texts are equal, as with integer 3 and real
    // 3, the message adds the kinds, since otherwise both sides would read the same. Text values
    // are shown in quotes.
    const Change changes[] = {
        {{{"servers", ParameterKind::integer, "4"}, {"label", ParameterKind::text, "x"}},
            "b.csv was made with other parameter values than a.csv: servers=4 where a.csv has servers=3"},
        {{{"servers", ParameterKind::real, "3"}, {"label", ParameterKind::text, "x"}},
            "b.csv was made with other parameter values than a.csv: servers=3 (real) where a.csv has servers=3 "
            "(integer)"},
        {{{"servers", ParameterKind::integer, "3"}},
            "b.csv was made with other parameter values than a.csv: no label where a.csv has label=\"x\""},
        {{{"servers", ParameterKind::integer, "3"}, {"label", ParameterKind::text, "x"}, {"fast", ParameterKind::flag, "true"}},
            "b.csv was made with other parameter values than a.csv: fast=true where a.csv has no fast"},
        {{}, "b.csv was made with other parameter values than a.csv: no servers where a.csv has servers=3"},
    };
    for (const Change& change : changes) {
        ReplicationRows b = a;
        b.parameters = change.parameters;
        try {
            mergeRows({a, b}, {"a.csv", "b.csv"});
            // Continues with the remaining changes and uses the expected message to say which one
            // was merged.
            ADD_FAILURE() << "merged: " << change.message;
        } catch (const RowsError& error) {
            EXPECT_STREQ(error.what(), change.message);
        }
    }
}

TEST(ResultTable, ParametersLeadTheTextAndFollowTheFiguresInCsvAndJson)
{
    ReplicationRows rows = scriptedRows({7});
    rows.parameters = everyKind();
    // These summaries are not computed from the rows. The rows supply the parameters here and, for
    // JSON, the facts about the experiment.
    std::vector<FigureSummary> table = {namedSummary("x"), namedSummary("y")};
    // The text table puts the parameters on one line before the header. Texts are quoted with
    // their inner quotes escaped, so the final blank of the label and the empty value remain
    // visible.
    EXPECT_EQ(tableText(table, rows.parameters),
              "parameters: servers=-3 rate=0.25 label=\"two \\\"words\\\", caf\u00e9 \" empty=\"\" fast=true "
              "discipline=lifo\n"
              "figure        n         mean           sd     ci95 low    ci95 high          min          max\n"
              "x             2       1.2500       0.5000      -3.2500       5.7500       1.0000       1.5000\n"
              "y             2       1.2500       0.5000      -3.2500       5.7500       1.0000       1.5000\n");
    // CSV appends one column for each parameter and repeats the values on each line, so a line can
    // be understood without the others. Here the empty text is an empty field.
    EXPECT_EQ(tableCsv(table, rows.parameters),
              "figure,n,mean,sd,ci95_low,ci95_high,min,max,servers,rate,label,empty,fast,discipline\n"
              "x,2,1.25,0.5,-3.25,5.75,1,1.5,-3,0.25,\"two \"\"words\"\", caf\u00e9 \",,true,lifo\n"
              "y,2,1.25,0.5,-3.25,5.75,1,1.5,-3,0.25,\"two \"\"words\"\", caf\u00e9 \",,true,lifo\n");
    nlohmann::json document = nlohmann::json::parse(tableJson(table, rows));
    // The expectation is a raw string, so its backslash sequences reach the JSON parser unchanged
    // and are decoded there. Numbers and flags are JSON numbers and booleans, not strings.
    EXPECT_EQ(document["parameters"], nlohmann::json::parse(R"({"servers": -3, "rate": 0.25,
        "label": "two \"words\", caf\u00e9 ", "empty": "", "fast": true, "discipline": "lifo"})"));
    // The comparison above would accept -3.0 as well, because the library compares integers and
    // reals by value. This line makes sure that an integer parameter stays an integer.
    EXPECT_TRUE(document["parameters"]["servers"].is_number_integer());
    // Without parameters, the tables are as they always were.
    EXPECT_FALSE(nlohmann::json::parse(tableJson(table, scriptedRows({7}))).contains("parameters"));
    // Without parameters no line precedes the header, not even an empty one.
    EXPECT_EQ(tableText(table).substr(0, 6), "figure");
}

TEST(RowsFiles, AnEmptySliceMergesWithTheOthers)
{
    // Four slices of two replications: two of them are empty.
    std::vector<ReplicationRows> parts;
    // The slices cover 0 to 0, 0 to 1, 1 to 1 and 1 to 2, so the first and the third are empty.
    // They still pass through a rows file, which has to be readable without rows.
    for (long long i = 0; i < 4; ++i)
        parts.push_back(parseRowsCsv(rowsCsv(runReplications(plan(2, 1, {i, 4}), gapsModel)), "part"));
    ReplicationRows merged = mergeRows(parts);
    // An empty slice ran no model that could have told it the names. The merge must take them from
    // the other parts and not refuse the empty ones for having other figures.
    EXPECT_EQ(merged.names, (std::vector<std::string>{"end", "longest"}));
    EXPECT_EQ(merged.rows.size(), 2u);
}

TEST(RowsFiles, MergeRefusesPartsOfDifferentExperiments)
{
    ReplicationRows a = scriptedRows({1, 2});
    ReplicationRows b = a;
    b.baseSeed = 4;
    // The same refusals hold when the caller passes no file names.
    EXPECT_THROW(mergeRows({a, b}), RowsError);
    b = a;
    b.names = {"y"};
    EXPECT_THROW(mergeRows({a, b}), RowsError);
    // Merging no parts at all is an error too, since there is no experiment whose rows could be
    // answered.
    EXPECT_THROW(mergeRows({}), RowsError);
}

} // namespace
} // namespace sim
