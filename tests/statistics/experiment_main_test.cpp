// The experiment command line in the program's own process: what each
// misuse or failure ends with (status, message), and rows files whose figure
// names need quoting merged back.

#include <simulation/experiment_main.h>
#include <simulation/sequencing_set.h>

#include "case_name.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {
namespace {

// Replication 2 of base seed 1 throws 42 when `throwAtTwo` holds.
Experiment experiment(bool throwAtTwo = false)
{
    Experiment e;
    e.program = "trial";
    e.description = "a test experiment";
    e.model = [throwAtTwo](Simulation& block, std::uint64_t seed) -> Figures {
        if (throwAtTwo && seed == mixedReplicationSeed(1, 2))
            throw 42;
        block.hold(static_cast<double>(seed % 7));
        return {{"wait, mean", sim::time()}, {"say \"n\"", 2}};
    };
    return e;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(const Experiment& e, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), e.program);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = experimentMain(e, static_cast<int>(arguments.size()), argv.data());
    Outcome outcome{status, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    return outcome;
}

// A path in the temporary folder of this test program's run alone: CTest runs
// each case in a process of its own, on both backends, many at a time, and
// every process writes the case table's files when it starts.
std::string temporaryPath(const std::string& name)
{
#if defined(_WIN32)
    long process = _getpid();
#else
    long process = getpid();
#endif
    return ::testing::TempDir() + "experiment_main_test_" + std::to_string(process) + "_" + name;
}

std::string temporaryFile(const std::string& name, const std::string& text)
{
    std::string path = temporaryPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

struct CommandCase {
    const char* name;
    std::function<Experiment()> experiment;
    std::vector<std::string> arguments;
    int status;
    const char* err; // a part of standard error
    friend void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }
};

Experiment noArgumentsThrowing(std::function<void()> thrower)
{
    Experiment e = experiment();
    e.noArguments = [thrower]() -> int {
        thrower();
        return 0;
    };
    e.singleRun = [thrower](std::uint64_t) -> int {
        thrower();
        return 0;
    };
    return e;
}

const CommandCase commandCases[] = {
    {"no_arguments_run_throws", [] { return noArgumentsThrowing([] { throw std::runtime_error("broke"); }); }, {},
        70, "trial: broke\n"},
    {"no_arguments_run_throws_not_a_std_exception", [] { return noArgumentsThrowing([] { throw 42; }); }, {}, 70,
        "trial: failed with an exception that is not a std::exception\n"},
    {"single_run_throws", [] { return noArgumentsThrowing([] { throw std::runtime_error("broke"); }); },
        {"--seed", "3"}, 70, "trial: broke\n"},
    {"replication_throws_42_with_two_jobs", [] { return experiment(true); }, {"--replications", "4", "--jobs", "2"},
        70, "failed: an exception that is not a std::exception"},
    {"slice_beyond_the_replications", [] { return experiment(); },
        {"--replications", "1000000000", "--slice", "9300000000/9300000001", "--rows", "unwritten.csv"}, 2,
        "a slice would be empty"},
    {"slice_count_zero", [] { return experiment(); }, {"--replications", "5", "--slice", "0/0"}, 2, "Usage: trial"},
    {"slice_count_beyond_64_bits", [] { return experiment(); },
        {"--replications", "5", "--slice", "0/99999999999999999999"}, 2, "Usage: trial"},
    {"negative_replications", [] { return experiment(); }, {"--replications", "-1"}, 2, "Usage: trial"},
    {"merge_of_a_row_cut_short", [] { return experiment(); },
        {"--merge", temporaryFile("cut.csv", "# replications 2 base_seed 1\nreplication,seed,x\n0,5,4123.5\n1,6,42")},
        70, "cut.csv:4: the last line has no line end (the file was cut short)"},
    {"merge_claiming_a_billion_billion_replications", [] { return experiment(); },
        {"--merge", temporaryFile("huge.csv", "# replications 1000000000000000000 base_seed 1\nreplication,seed,x\n0," +
                                                  std::to_string(mixedReplicationSeed(1, 0)) + ",1\n")},
        70, "missing replications: 1-999999999999999999"},
    {"merge_of_rows_with_another_seed_rule", [] { return experiment(); },
        {"--merge", temporaryFile("seeds.csv", "# replications 1 base_seed 1\nreplication,seed,x\n0,5,1\n")}, 70,
        "seeds.csv: replication 0 has seed 5, where this experiment with base seed 1 gives it seed "},
    {"merge_of_a_folder", [] { return experiment(); }, {"--merge", ::testing::TempDir()}, 70, "it is a folder"},
    {"rows_and_csv_the_same_file", [] { return experiment(); },
        {"--replications", "2", "--rows", temporaryPath("same.csv"), "--csv",
            ::testing::TempDir() + "./" + temporaryPath("same.csv").substr(::testing::TempDir().size())},
        2, "--rows and --csv: name the same file"},
    {"csv_over_a_merged_rows_file", [] { return experiment(); },
        {"--merge", temporaryFile("input.csv", "# replications 1 base_seed 1\nreplication,seed,x\n"), "--csv",
            temporaryPath("input.csv")},
        2, "would overwrite the rows file"},
};

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, EndsWithItsStatusAndMessage)
{
    const CommandCase& c = GetParam();
    Outcome outcome = run(c.experiment(), c.arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(commandCases), sim::testing::CaseName{});

TEST(CommandLine, RowsWithQuotedNamesMergeToTheTableOfTheWholeRun)
{
    Experiment e = experiment();
    Outcome whole = run(e, {"--replications", "6", "--seed", "1", "--jobs", "1"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::vector<std::string> merge = {"--merge"};
    for (int slice = 0; slice < 2; ++slice) {
        std::string rows = temporaryPath("slice_" + std::to_string(slice) + ".csv");
        Outcome part = run(e, {"--replications", "6", "--seed", "1", "--slice", std::to_string(slice) + "/2", "--rows", rows});
        ASSERT_EQ(part.status, 0) << part.err;
        merge.push_back(rows);
    }
    Outcome merged = run(e, merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, whole.out);
    EXPECT_NE(merged.out.find("wait, mean "), std::string::npos) << merged.out;
}

} // namespace
} // namespace sim
