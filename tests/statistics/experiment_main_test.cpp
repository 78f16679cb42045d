// The experiment command line in the program's own process: what each
// misuse or failure ends with (status, message), rows files whose figure
// names need quoting merged back, and model parameters from the options to
// the model and into every result.

#include <simulation/experiment_main.h>
#include <simulation/sequencing_set.h>

#include "case_name.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace sim {
namespace {

// Replication 2 of base seed 1 throws 42 when `throwAtTwo` holds.
Experiment experiment(bool throwAtTwo = false)
{
    Experiment e;
    // The command-line cases compare whole messages that begin with this name, such as "trial:
    // broke", and run() also passes it as argv[0]. Changing it means changing those texts.
    e.program = "trial";
    e.description = "a test experiment";
    // The flag is captured by value because the model is called long after this function has
    // returned.
    e.model = [throwAtTwo](Simulation& block, std::uint64_t seed) -> Figures {
        // The seed picks out the replication: with base seed 1, which the command line uses when
        // no --seed is given, this is the third one, counted 0, 1, 2. A run therefore needs at
        // least three replications to reach the throw; the case that uses it asks for four.
        if (throwAtTwo && seed == mixedReplicationSeed(1, 2))
            throw 42;
        // The hold is a whole number from 0 to 6 fixed by the seed alone, so replications differ
        // from each other while any split into jobs or slices can reproduce the same figures.
        block.hold(static_cast<double>(seed % 7));
        // One name holds a comma and the other double quotes, so the column line of a rows file
        // has to quote both, and a merge has to read them back to the same names.
        return {{"wait, mean", sim::time()}, {"say \"n\"", 2}};
    };
    return e;
}

// An experiment with one parameter of each kind, whose model answers figures
// made from the values it was given.
Experiment withParameters()
{
    // The order of the declarations below is part of what the tests check: the help text, the
    // "parameters:" line, the table's extra columns and the heading lines of a rows file all list
    // them in this order.
    Experiment e;
    e.program = "trial";
    e.description = "a test experiment with parameters";
    // The type of the default sets the kind: 3 makes an integer, 0.5 a real, "plain" a text and
    // true a flag, and adding choices to a text makes it a choice. Rows files name these kinds, so
    // another default type here would change the heading lines that the merge cases expect.
    e.parameters.declare("servers", 3, "servers at the counter").range(1, 64);
    e.parameters.declare("rate", 0.5, "arrivals per minute").range(0.0, 10.0);
    e.parameters.declare("label", "plain", "a name for the run");
    e.parameters.declare("discipline", "fifo", "queue order").choices({"fifo", "lifo", "random"});
    e.parameters.declare("warm-up", true, "drop the first hour");
    // This is the model form with a third argument for the parameters. An experiment that declares
    // parameters but keeps the two-argument form is refused with status 70, which the case
    // model_without_parameters checks.
    e.model = [](Simulation& block, std::uint64_t seed, const Parameters& p) -> Figures {
        block.hold(static_cast<double>(seed % 7));
        // The tests find these figures by position, 0 for the wait up to 4 for the warm-up, so a
        // new figure belongs at the end. Except for the wait, each is the same in all
        // replications, so its mean is exactly the value the model was given.
        return {{"wait", sim::time() * p.get<double>("rate")},
                {"servers", p.get<int>("servers")},
                {"label_length", static_cast<double>(p.get<std::string>("label").size())},
                {"lifo", p.get<std::string>("discipline") == "lifo" ? 1.0 : 0.0},
                {"warm_up", p.get<bool>("warm-up") ? 1.0 : 0.0}};
    };
    return e;
}

// What one command left behind: the status experimentMain returned and the full text of both
// output streams.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Calls experimentMain as main would, without starting a process. The arguments come by value
// because the program name is put before them and because argv points into these very strings.
Outcome run(const Experiment& e, std::vector<std::string> arguments)
{
    // This has to come before any pointer is taken: inserting at the front moves the strings, and
    // pointers to their text would no longer hold.
    arguments.insert(arguments.begin(), e.program);
    std::vector<char*> argv;
    // The loop variable must be a reference. A copy would end with each round and leave argv
    // pointing to text that is gone.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // A real argv ends with a null pointer that argc does not count. For {"--help"} argc is 2 and
    // argv has three entries.
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both captures are already running here, so whatever the call prints lands in the outcome and
    // not in the test's own log.
    int status = experimentMain(e, static_cast<int>(arguments.size()), argv.data());
    // Taking the texts also ends the captures, which has to happen before the next run():
    // GoogleTest allows one capture of a stream at a time.
    Outcome outcome{status, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    return outcome;
}

// A file of this test's own, apart for each backend: the two backends' runs
// of a case may run at once.
std::string temporaryPath(const std::string& name)
{
    // An unset variable gives a null pointer, from which no string may be made, hence the
    // "default" below. With the variable set to "x", the name "cut.csv" becomes
    // "experiment_main_test_x_cut.csv" in the test folder.
    const char* backend = std::getenv("SIMULATION_CONTEXT");
    return ::testing::TempDir() + "experiment_main_test_" + (backend != nullptr ? backend : "default") + "_" + name;
}

// The files that cases' arguments name, by path, with their text. A case
// writes the ones it names when it runs: every case runs in a process of its
// own, and those processes run at once, so none writes a file at start-up
// that another case may be reading (and no two cases name one file).
std::map<std::string, std::string>& caseFiles()
{
    // The map is made on the first call. That call comes while the case tables are being
    // initialised, before main, so the map is there whenever a table entry registers a file.
    static std::map<std::string, std::string> files;
    return files;
}

// The path of a file with this text, which the case that names it writes.
std::string temporaryFile(const std::string& name, const std::string& text)
{
    std::string path = temporaryPath(name);
    // Nothing is written yet, only remembered. Registering the same name twice would silently keep
    // the later text for both cases.
    caseFiles()[path] = text;
    return path;
}

// One command and how it must end. The tables of these are built at program start, so a case holds
// what is needed to make its experiment and files later, not the things themselves.
struct CommandCase {
    const char* name;
    // A function rather than an Experiment, so each case builds a fresh one when it runs and a
    // mistake planted in one experiment cannot reach another case.
    std::function<Experiment()> experiment;
    // Without the program name, which run() puts in front.
    std::vector<std::string> arguments;
    int status;
    std::string err; // a part of standard error
    // GoogleTest finds this by the argument's type and prints the case's name in its messages;
    // otherwise it would show the bytes of the struct.
    friend void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }
};

// Plants the same exception in the two entry points that run no replications: the one for an empty
// command line and the one for --seed alone. The returns after the call are there for the type;
// they are not reached when the function throws.
Experiment noArgumentsThrowing(std::function<void()> thrower)
{
    Experiment e = experiment();
    e.noArguments = [thrower]() -> int {
        thrower();
        return 0;
    };
    // Chosen by --seed without --replications. The seed is ignored, as the case is about the
    // exception.
    e.singleRun = [thrower](std::uint64_t) -> int {
        thrower();
        return 0;
    };
    return e;
}

// Status 2 marks a mistake in the command line itself, 70 a failure met while working: a throwing
// model, an unreadable file, rows that do not fit. The number after a file name is the line at
// fault: cut.csv holds a heading, the columns and two rows, and the second row has no line end, so
// the message says 4. In huge.csv replication 0 is present with its proper seed, so just the rest,
// from 1 to one less than the claimed count, is missing.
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
        {"--replications", "2", "--rows", ::testing::TempDir() + "experiment_main_test_same.csv", "--csv",
            ::testing::TempDir() + "./experiment_main_test_same.csv"},
        2, "--rows and --csv: name the same file"},
    {"csv_over_a_merged_rows_file", [] { return experiment(); },
        {"--merge", temporaryFile("input.csv", "# replications 1 base_seed 1\nreplication,seed,x\n"), "--csv",
            temporaryPath("input.csv")},
        2, "would overwrite the rows file"},
    // Numbers are whole and in decimal digits: CLI11 alone reads 0x10 as 16.
    {"seed_in_hexadecimal", [] { return experiment(); }, {"--replications", "2", "--seed", "0x10"}, 2,
        "trial: --seed: must be a whole number in decimal digits, not \"0x10\"\n"},
    {"replications_after_a_blank", [] { return experiment(); }, {"--replications", " 3"}, 2,
        "trial: --replications: must be a whole number in decimal digits, not \" 3\"\n"},
    {"jobs_with_a_plus", [] { return experiment(); }, {"--replications", "2", "--jobs", "+2"}, 2,
        "trial: --jobs: must be a whole number in decimal digits, not \"+2\"\n"},
    {"slice_after_a_blank", [] { return experiment(); }, {"--replications", "4", "--slice", " 1/2"}, 2,
        "trial: --slice: must be I/K, whole numbers in decimal digits with 0 <= I < K, not \" 1/2\"\n"},
    {"slice_empty", [] { return experiment(); }, {"--replications", "4", "--slice", ""}, 2,
        "trial: --slice: must be I/K, whole numbers in decimal digits with 0 <= I < K, not \"\"\n"},
    {"rows_without_a_name", [] { return experiment(); }, {"--replications", "2", "--rows", ""}, 2,
        "trial: --rows: the file name is empty\n"},
    {"csv_without_a_name", [] { return experiment(); }, {"--replications", "2", "--csv", ""}, 2,
        "trial: --csv: the file name is empty\n"},
    {"json_without_a_name", [] { return experiment(); }, {"--replications", "2", "--json", ""}, 2,
        "trial: --json: the file name is empty\n"},
    {"merge_without_a_name", [] { return experiment(); }, {"--merge", ""}, 2, "trial: --merge: a file name is empty\n"},
    // Files that cannot be read or written are named, with the reason.
    {"merge_of_a_missing_file", [] { return experiment(); }, {"--merge", temporaryPath("missing.csv")}, 70,
        "trial: cannot read " + temporaryPath("missing.csv") + ": No such file or directory\n"},
    {"rows_into_a_missing_folder", [] { return experiment(); },
        {"--replications", "2", "--rows", temporaryPath("no folder/rows.csv")}, 70,
        "trial: cannot write " + temporaryPath("no folder/rows.csv") + ": No such file or directory\n"},
    {"rows_into_a_folder", [] { return experiment(); }, {"--replications", "2", "--rows", ::testing::TempDir()}, 70,
        "trial: cannot write " + ::testing::TempDir() + ": it is a folder\n"},
    // A rows file that starts with a byte order mark (an editor saved it so).
    {"merge_after_a_byte_order_mark", [] { return experiment(); },
        {"--merge", temporaryFile("bom.csv", "\xef\xbb\xbf# replications 1 base_seed 1\nreplication,seed,x\n")}, 70,
        "missing replications: 0\n"},
};

// The fixture has no state. Two tables are run through it, as Cases/CommandLine and
// Parameters/CommandLine; the plain TESTs that share its name do not use it.
class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// Each case prepares its files, runs its command, then checks the status, a part of standard error
// and the silence of standard output.
TEST_P(CommandLine, EndsWithItsStatusAndMessage)
{
    const CommandCase& c = GetParam();
    // A file is written if an argument is exactly its registered path. An argument made with
    // temporaryPath() alone, such as the one for missing.csv, is not in the map, so that file is
    // not created here and the read can fail as the case expects.
    for (const auto& argument : c.arguments) {
        auto file = caseFiles().find(argument);
        if (file != caseFiles().end())
            std::ofstream(file->first, std::ios::binary) << file->second;
    }
    // The experiment is built here, outside experimentMain. A refused declaration must therefore
    // not throw while it is being made, but come out of the run as a status and a message.
    Outcome outcome = run(c.experiment(), c.arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    // Holds for both tables because each of their cases ends with 2 or 70: a command that fails
    // must not leave a table or a parameters line for a script to take as a result.
    EXPECT_EQ(outcome.out, "");
}

// The last argument makes the test names. GoogleTest needs them to be unique within the table and
// made of letters, digits and underscores, which is why the case names are written as they are.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(commandCases), sim::testing::CaseName{});

// Each number as the digits say, leading zeros and all: CLI11 alone takes
// "010" for 8.
TEST(CommandLine, NumbersAreReadInDecimal)
{
    const std::string json = temporaryPath("decimal.json");
    // Of these, 010 is the telling one: read as octal it would be 8, read as decimal it is 10. 007
    // and 02 have the same value in both, and show that leading zeros are accepted.
    Outcome outcome = run(experiment(), {"--replications", "007", "--seed", "010", "--jobs", "02", "--json", json});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::ifstream in(json);
    nlohmann::json document = nlohmann::json::parse(in);
    EXPECT_EQ(document["replications"], 7);
    EXPECT_EQ(document["base_seed"], 10);
    // The count of values behind the first figure shows that seven replications really ran, not
    // just that 7 was written in the heading.
    EXPECT_EQ(document["figures"][0]["n"], 7);
}

// Runs six replications at once, then the same six as two slices with rows files, and merges
// those. The two printed tables must agree character for character.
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
    // The merge is told neither the number of replications nor the seed; both stand in the first
    // line of each rows file.
    Outcome merged = run(e, merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, whole.out);
    // Equal tables could both be wrong, so the name is looked for as well: the printed table shows
    // it plain, without the quotes that the rows file needs.
    EXPECT_NE(merged.out.find("wait, mean "), std::string::npos) << merged.out;
}

// Reads in binary so that line ends are compared as they were written. A file that cannot be
// opened gives an empty text, which then fails the caller's comparison.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ExperimentParameters, HelpListsThemAfterTheStandardOptions)
{
    Outcome help = run(withParameters(), {"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    // The leading line breaks are part of the check: the section must stand apart from the options
    // before it by an empty line.
    const std::string parameters = "\n\nModel parameters:\n"
                                   "  --servers INTEGER           servers at the counter (from 1 to 64; default 3)\n"
                                   "  --rate REAL                 arrivals per minute (from 0 to 10; default 0.5)\n"
                                   "  --label TEXT                a name for the run (default \"plain\")\n"
                                   "  --discipline CHOICE         queue order (one of fifo, lifo, random; default fifo)\n"
                                   "  --warm-up,--no-warm-up      drop the first hour (default true)\n";
    std::size_t at = help.out.find(parameters);
    ASSERT_NE(at, std::string::npos) << help.out;
    EXPECT_LT(help.out.find("--merge FILE"), at);
    // Just one character follows the section, so nothing else is listed after the model's
    // parameters.
    EXPECT_EQ(at + parameters.size() + 1, help.out.size()) << help.out;
    // An experiment without parameters has no such section.
    EXPECT_EQ(run(experiment(), {"--help"}).out.find("Model parameters"), std::string::npos);
}

// Follows one set of values through all the places they must appear: the model's figures, standard
// output, the JSON and CSV tables and the rows file, and then through a merge of those rows.
TEST(ExperimentParameters, ValuesReachTheModelAndEveryResult)
{
    const std::string csv = temporaryPath("parameters_table.csv");
    const std::string json = temporaryPath("parameters_table.json");
    const std::string rows = temporaryPath("parameters_rows.csv");
    Experiment e = withParameters();
    // No value here is the default, so a result that fell back to a default would show. The label
    // holds a comma, a blank and double quotes because each output writes these its own way:
    // standard output with backslashes, CSV with doubled quotes, the rows heading as they are.
    Outcome given = run(e, {"--replications", "3", "--jobs", "2", "--servers", "5", "--rate", "0.25", "--label",
                            "two, \"words\"", "--discipline", "lifo", "--no-warm-up", "--csv", csv, "--json", json,
                            "--rows", rows});
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.out.substr(0, given.out.find('\n') + 1),
              "parameters: servers=5 rate=0.25 label=\"two, \\\"words\\\"\" discipline=lifo warm-up=false\n");

    nlohmann::json document = nlohmann::json::parse(readAll(json));
    // Parsed values are compared, not text, so the order of the keys does not matter but the types
    // do: 5 must be a number and false a boolean, not strings.
    EXPECT_EQ(document["parameters"], nlohmann::json::parse(R"({"servers": 5, "rate": 0.25, "label": "two, \"words\"",
                                                                "discipline": "lifo", "warm-up": false})"));
    // What the model was given, through its figures.
    std::vector<double> means;
    for (const auto& figure : document["figures"])
        means.push_back(figure["mean"].get<double>());
    // The five figures come in the order in which the model returns them. The first, the wait,
    // depends on the seeds and is not checked.
    ASSERT_EQ(means.size(), 5u);
    EXPECT_EQ(means[1], 5);
    // The label two, "words" has 12 characters: five up to and including the blank, then seven for
    // the word with its quotes. Quotes lost or escapes left in on the way to the model would
    // change the count.
    EXPECT_EQ(means[2], 12);
    EXPECT_EQ(means[3], 1);
    // The flag defaults to true, so 0 shows that --no-warm-up reached the model.
    EXPECT_EQ(means[4], 0);

    std::string table = readAll(csv);
    EXPECT_EQ(table.substr(0, table.find('\n') + 1),
              "figure,n,mean,sd,ci95_low,ci95_high,min,max,servers,rate,label,discipline,warm-up\n");
    // Three replications all answered 5, so the mean, both ends of the interval, the minimum and
    // the maximum are 5 and the deviation is 0. The last five fields are the parameters: servers
    // 5, rate 0.25, the quoted label, lifo and false.
    EXPECT_NE(table.find("\nservers,3,5,0,5,5,5,5,5,0.25,\"two, \"\"words\"\"\",lifo,false\n"), std::string::npos)
        << table;

    std::string rowsText = readAll(rows);
    // Cutting at the column line leaves the whole heading, so an extra or missing line fails too.
    // A text value is written without quotes and runs to the end of its line.
    EXPECT_EQ(rowsText.substr(0, rowsText.find("replication,seed")),
              "# replications 3 base_seed 1\n"
              "# parameter servers integer 5\n"
              "# parameter rate real 0.25\n"
              "# parameter label text two, \"words\"\n"
              "# parameter discipline choice lifo\n"
              "# parameter warm-up flag false\n");

    // The merged rows give the same table, with the same parameters.
    Outcome merged = run(e, {"--merge", rows, "--csv", csv});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, given.out);
    // The merge has overwritten the CSV file. The comparison works because the first table was
    // read into memory before that.
    EXPECT_EQ(readAll(csv), table);

    // Without options the model has the defaults.
    Outcome defaults = run(e, {"--replications", "1", "--json", json});
    ASSERT_EQ(defaults.status, 0) << defaults.err;
    EXPECT_EQ(defaults.out.substr(0, defaults.out.find('\n') + 1),
              "parameters: servers=3 rate=0.5 label=\"plain\" discipline=fifo warm-up=true\n");
    document = nlohmann::json::parse(readAll(json));
    // Index 1 is the servers figure and index 4 the warm-up, here 3 and 1 from the declared
    // defaults. The JSON file was rewritten by this run, hence the new parse.
    EXPECT_EQ(document["figures"][1]["mean"], 3.0);
    EXPECT_EQ(document["figures"][4]["mean"], 1.0);
}

// The number of jobs and the split into slices may change how the work is done but nothing that is
// printed, including the line with the parameters.
TEST(ExperimentParameters, TheSameValuesGiveTheSameTableForAnyJobsAndSlices)
{
    Experiment e = withParameters();
    const std::vector<std::string> values = {"--servers", "7", "--rate", "1.5", "--no-warm-up"};
    // Adds the same values to each command, so the runs differ just in jobs and slices. The list
    // is taken by value because it is added to.
    auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), values.begin(), values.end());
        return run(e, arguments);
    };
    Outcome whole = with({"--replications", "6", "--jobs", "3"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(with({"--replications", "6", "--jobs", "1"}).out, whole.out);
    std::vector<std::string> merge = {"--merge"};
    for (int slice = 0; slice < 3; ++slice) {
        std::string rows = temporaryPath("parameters_slice_" + std::to_string(slice) + ".csv");
        Outcome part = with({"--replications", "6", "--slice", std::to_string(slice) + "/3", "--rows", rows});
        ASSERT_EQ(part.status, 0) << part.err;
        merge.push_back(rows);
    }
    // Run without the values, so they have to come from the headings of the rows files. With the
    // defaults, the first printed line would already differ.
    Outcome merged = run(e, merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, whole.out);
    // Given with --merge, they must be the ones the rows were made with.
    merge.insert(merge.end(), values.begin(), values.end());
    // The values are appended after the file names; the first one that begins with "--" ends the
    // list of files that --merge takes.
    EXPECT_EQ(run(e, merge).out, whole.out);
}

// A rows file of withParameters()'s experiment with no rows: the parameter
// lines given, then the columns.
std::string rowsWithParameters(const std::string& name, const std::string& parameterLines)
{
    return temporaryFile(name, "# replications 1 base_seed 1\n" + parameterLines +
                                   "replication,seed,wait,servers,label_length,lifo,warm_up\n");
}

const std::string defaultLines = "# parameter servers integer 3\n"
                                 "# parameter rate real 0.5\n"
                                 "# parameter label text plain\n"
                                 "# parameter discipline choice fifo\n"
                                 "# parameter warm-up flag true\n";

// Changes the first place where the text occurs. The text must occur: otherwise replace() throws
// std::out_of_range, and since the case table calls this before main, the whole program would end
// before any test ran.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Starts from a correct experiment and changes one thing, so that the refusal a case expects can
// have no other cause.
Experiment withParameterMistake(std::function<void(Experiment&)> mistake)
{
    Experiment e = withParameters();
    mistake(e);
    return e;
}

// A model that reads a parameter wrongly.
Experiment readingWrongly(std::function<void(const Parameters&)> read)
{
    Experiment e = withParameters();
    e.model = [read](Simulation&, std::uint64_t, const Parameters& p) -> Figures {
        // Expected to throw inside a replication, so the message arrives after "failed: " and the
        // figure below is not used.
        read(p);
        return {{"x", 1}};
    };
    return e;
}

const CommandCase parameterCases[] = {
    {"out_of_range", withParameters, {"--replications", "2", "--servers", "65"}, 2,
        "trial: --servers: must be from 1 to 64, not 65\na test experiment with parameters\nUsage: trial"},
    {"not_whole", withParameters, {"--replications", "2", "--servers", "3x"}, 2,
        "trial: --servers: \"3x\" is not an integer\n"},
    {"negative_value_after_a_blank", withParameters, {"--replications", "2", "--rate", "-1"}, 2,
        "trial: --rate: must be from 0 to 10, not -1\n"},
    {"not_finite", withParameters, {"--replications", "2", "--rate", "nan"}, 2,
        "trial: --rate: \"nan\" is not a finite number\n"},
    {"empty_number", withParameters, {"--replications", "2", "--rate", ""}, 2, "trial: --rate: \"\" is not a number\n"},
    {"value_missing", withParameters, {"--replications", "2", "--rate"}, 2, "--rate: 1 required REAL missing"},
    {"choice_not_offered", withParameters, {"--replications", "2", "--discipline", "LIFO"}, 2,
        "trial: --discipline: \"LIFO\" is not one of fifo, lifo, random\n"},
    {"text_with_a_control_character", withParameters, {"--replications", "2", "--label", "a\tb"}, 2,
        "trial: --label: \"a\\x09b\" holds a control character\n"},
    {"flag_both_ways", withParameters, {"--replications", "2", "--warm-up", "--no-warm-up"}, 2,
        "trial: --warm-up and --no-warm-up: the flag cannot be both\n"},
    {"flag_with_a_value", withParameters, {"--replications", "2", "--warm-up=false"}, 2,
        "warm-up was given a disallowed flag override"},
    {"unknown_option", withParameters, {"--replications", "2", "--sevrers", "3"}, 2, "--sevrers"},
    {"given_twice", withParameters, {"--replications", "2", "--servers", "2", "--servers", "3"}, 2,
        "--servers: At Most 1 required but received 2"},
    {"flag_given_twice", withParameters, {"--replications", "2", "--warm-up", "--warm-up"}, 2,
        "trial: --warm-up: At Most 1 required but received 2\n"},
    {"negated_flag_given_twice", withParameters, {"--replications", "2", "--no-warm-up", "--no-warm-up"}, 2,
        "trial: --no-warm-up: At Most 1 required but received 2\n"},
    {"with_seed_alone_and_no_single_run", withParameters, {"--seed", "3", "--servers", "2"}, 2,
        "--replications or --merge is required"},
    {"declaration_refused", [] { return withParameterMistake([](Experiment& e) { e.parameters.declare("seed", 1, ""); }); },
        {"--replications", "1"}, 70,
        "trial: parameter \"seed\": the name of one of the experiment's own options or of a column of its tables\n"},
    {"declaration_refused_before_no_arguments",
        [] {
            // withParameters() has already declared "servers", so this second declaration is the
            // mistake. The noArguments function would end with 0 if it were called; status 70
            // therefore shows that declarations are checked before it.
            return withParameterMistake([](Experiment& e) {
                e.parameters.declare("servers", 1, "");
                e.noArguments = [] { return 0; };
            });
        },
        {}, 70, "trial: parameter \"servers\": declared twice\n"},
    {"model_without_parameters",
        [] {
            // The model from experiment() takes no parameters, so a single declared one is enough
            // to make the two disagree.
            Experiment e = experiment();
            e.parameters.declare("servers", 3, "");
            return e;
        },
        {"--replications", "1"}, 70, "trial: the experiment declares parameters, but its model does not take them"},
    {"single_run_without_parameters",
        [] { return withParameterMistake([](Experiment& e) { e.singleRun = [](std::uint64_t) { return 0; }; }); },
        {"--seed", "1"}, 70, "trial: the experiment declares parameters, but its singleRun does not take them"},
    {"get_of_an_undeclared_name", [] { return readingWrongly([](const Parameters& p) { p.get<int>("sevrers"); }); },
        {"--replications", "2", "--jobs", "2"}, 70,
        "failed: parameter \"sevrers\" is not declared (the declared ones: servers, rate, label, discipline, "
        "warm-up)\n"},
    {"get_as_another_type", [] { return readingWrongly([](const Parameters& p) { p.get<double>("servers"); }); },
        {"--replications", "1"}, 70, "failed: parameter \"servers\" is declared as int, not read as double\n"},
    {"merge_of_rows_with_other_values", withParameters,
        {"--merge", rowsWithParameters("values_a.csv", defaultLines),
            rowsWithParameters("values_b.csv", replaced(defaultLines, "integer 3", "integer 4"))},
        70, "values_b.csv:2: parameter servers is 4, where " + temporaryPath("values_a.csv") + ":2 has 3\n"},
    {"merge_of_rows_with_another_text", withParameters,
        {"--merge", rowsWithParameters("text_a.csv", defaultLines),
            rowsWithParameters("text_b.csv", replaced(defaultLines, "text plain", "text plain "))},
        70, "text_b.csv:4: parameter label is \"plain \", where " + temporaryPath("text_a.csv") + ":4 has \"plain\"\n"},
    {"merge_of_rows_other_than_the_command_line", withParameters,
        {"--merge", rowsWithParameters("command_line.csv", defaultLines), "--no-warm-up"}, 70,
        "command_line.csv:6: parameter warm-up is true, where the command line gives false\n"},
    {"merge_of_rows_without_a_parameter", withParameters,
        {"--merge", rowsWithParameters("no_label.csv", replaced(defaultLines, "# parameter label text plain\n", ""))},
        70, "no_label.csv:6: no parameter label (rows made without it, by another program or version)\n"},
    {"merge_of_rows_without_parameters", withParameters, {"--merge", rowsWithParameters("none.csv", "")}, 70,
        "none.csv:2: no parameter servers (rows made without it, by another program or version)\n"},
    {"merge_of_rows_with_another_parameter", withParameters,
        {"--merge", rowsWithParameters("speed.csv", defaultLines + "# parameter speed real 2\n")}, 70,
        "speed.csv:7: parameter speed is not one of this experiment's (rows of another program or version)\n"},
    {"merge_of_rows_with_parameters_into_an_experiment_without", [] { return experiment(); },
        {"--merge", rowsWithParameters("other.csv", defaultLines)}, 70,
        "other.csv:2: parameter servers is not one of this experiment's"},
    {"merge_of_rows_of_another_kind", withParameters,
        {"--merge", rowsWithParameters("kind.csv", replaced(defaultLines, "servers integer 3", "servers real 3"))}, 70,
        "kind.csv:2: parameter servers is a real, where this experiment declares an integer"},
    {"merge_of_rows_out_of_range", withParameters,
        {"--merge", rowsWithParameters("range.csv", replaced(defaultLines, "integer 3", "integer 99"))}, 70,
        "range.csv:2: parameter servers: must be from 1 to 64, not 99 (rows of another program or version)\n"},
    {"merge_of_rows_with_a_choice_not_offered", withParameters,
        {"--merge", rowsWithParameters("choice.csv", replaced(defaultLines, "choice fifo", "choice siro"))}, 70,
        "choice.csv:5: parameter discipline: \"siro\" is not one of fifo, lifo, random"},
};

// A second table for the same test body. Its own prefix keeps its test names apart from those of
// the first table.
INSTANTIATE_TEST_SUITE_P(Parameters, CommandLine, ::testing::ValuesIn(parameterCases), sim::testing::CaseName{});

// Parameters must also reach the two entry points that run no replications: singleRun with values
// from the command line, noArguments with the defaults.
TEST(ExperimentParameters, ASingleRunAndNoArgumentsAreGivenThemToo)
{
    Experiment e = withParameters();
    // Shared between the test and the two functions, so what they write is visible here even if
    // the experiment copies them.
    auto seen = std::make_shared<std::string>();
    e.singleRun = [seen](std::uint64_t seed, const Parameters& p) {
        *seen = std::to_string(seed) + " " + std::to_string(p.get<int>("servers")) + " " + p.get<std::string>("label");
        return 0;
    };
    e.noArguments = [seen](const Parameters& p) {
        *seen = "defaults " + std::to_string(p.get<int>("servers"));
        return 0;
    };
    // --seed without --replications selects singleRun. The label holds a blank to show that one
    // argument stays one value.
    Outcome single = run(e, {"--seed", "8", "--servers", "12", "--label", "x y"});
    EXPECT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(*seen, "8 12 x y");
    Outcome none = run(e, {});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(*seen, "defaults 3");
}

// Moves one parameter line of a real rows file from first place to last. A merge has to match
// parameters by name, and must still print them in the order of their declaration.
TEST(ExperimentParameters, RowsInAnotherOrderOfParametersMerge)
{
    Experiment e = withParameters();
    std::string rows = temporaryPath("order_rows.csv");
    Outcome whole = run(e, {"--replications", "2", "--servers", "9", "--rows", rows});
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::string text = readAll(rows);
    std::string moved = "# parameter servers integer 9\n";
    // The line has to match what the program wrote exactly; if it were not found, erase() would
    // throw instead of leaving the file unchanged.
    text.erase(text.find(moved), moved.size());
    // Puts the line last in the heading, just before the columns. The comma in the search text
    // matters: the first line holds "replications", which does not match "replication,seed".
    text.insert(text.find("replication,seed"), moved);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the merge reads it.
    std::ofstream(rows, std::ios::binary) << text;
    Outcome merged = run(e, {"--merge", rows});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, whole.out);
}

// An output that can be seen to fail fails before the run: no replication
// runs for a table that could not be written at its end.
TEST(ResultFiles, AnOutputThatCannotBeWrittenFailsBeforeTheRun)
{
    // Shared with any copy of the model, and atomic so that replications running at the same time
    // can count themselves.
    auto runs = std::make_shared<std::atomic<int>>(0);
    Experiment counted = experiment();
    counted.model = [runs](Simulation&, std::uint64_t) -> Figures {
        ++*runs;
        return {{"x", 1}};
    };
    // Two ways to fail that can be seen early: a path in a folder that does not exist, and a path
    // that is itself a folder. The first pair spells out its type and the others take it from
    // there.
    for (const auto& [option, path] : {std::pair<std::string, std::string>{"--rows", temporaryPath("none/rows.csv")},
                                      {"--csv", ::testing::TempDir()},
                                      {"--json", temporaryPath("none/table.json")}}) {
        Outcome outcome = run(counted, {"--replications", "3", option, path});
        EXPECT_EQ(outcome.status, 70) << option;
        EXPECT_NE(outcome.err.find("trial: cannot write " + path + ": "), std::string::npos) << outcome.err;
    }
    // Checked once for all three commands. A single replication in any of them would make the
    // count non-zero.
    EXPECT_EQ(runs->load(), 0);
}

// Outputs through symbolic links: a link to a file not yet written names that
// file, so --rows and --csv through it clash; a table written through a link
// leaves the link and writes the file it names.
TEST(ResultFiles, AnOutputThroughALinkIsTheFileItNames)
{
    namespace fs = std::filesystem;
    const std::string target = temporaryPath("link_target.csv");
    const std::string link = temporaryPath("link.csv");
    const std::string chain = temporaryPath("link_to_link.csv");
    // Clears what an earlier run left, since a link cannot be created where a name is taken.
    // remove() deletes a link itself, not the file it names.
    for (const auto& path : {target, link, chain})
        fs::remove(path);
    try {
        // The targets are bare file names, which are resolved in the folder of the link. This
        // gives chain to link to target, with no target file yet.
        fs::create_symlink(fs::path(target).filename(), link);
        fs::create_symlink(fs::path(link).filename(), chain);
    } catch (const fs::filesystem_error& error) {
        // Creating links can be refused by the system, which says nothing about the program, so
        // the test is skipped and not failed.
        GTEST_SKIP() << "no symbolic links here: " << error.what();
    }
    // Both a direct link and a link to a link must be followed to the end. As the target does not
    // exist, the comparison cannot rely on the two paths opening the same file.
    for (const auto& other : {link, chain}) {
        Outcome clash = run(experiment(), {"--replications", "2", "--rows", target, "--csv", other});
        EXPECT_EQ(clash.status, 2) << other;
        EXPECT_NE(clash.err.find("trial: --rows and --csv: name the same file"), std::string::npos) << clash.err;
    }
    // The refused commands must not have created the target. It also confirms that the write below
    // starts without one.
    EXPECT_FALSE(fs::exists(target));

    Outcome written = run(experiment(), {"--replications", "2", "--csv", chain});
    ASSERT_EQ(written.status, 0) << written.err;
    // is_symlink() looks at the name itself. Had the table been moved into place over a link, that
    // link would now be an ordinary file.
    EXPECT_TRUE(fs::is_symlink(chain));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(target).substr(0, 9), "figure,n,");
}

#if defined(__linux__)
// The names of the files in the test's folder that start with `prefix`.
std::vector<std::string> filesStartingWith(const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(::testing::TempDir())) {
        std::string name = entry.path().filename().string();
        // Looks for the prefix at position 0 and nowhere else, so this is a "starts with" test.
        // The names come in whatever order the folder gives them.
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    return names;
}

// Writes cut short by the file size limit (SIGXFSZ ignored, so that the write
// fails instead of ending the process): the file is as it was, with its
// permissions, and nothing is left beside it.
TEST(ResultFiles, AWriteThatFailsLeavesTheFileAsItWas)
{
    const std::string rows = temporaryPath("limited.csv");
    std::ofstream(rows, std::ios::binary) << "an earlier file\n";
    // Narrower than what a new file usually gets, so a replacement that did not carry the
    // permissions over would be noticed at the end.
    std::filesystem::permissions(rows, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Just the soft limit is lowered. The hard limit stays, because a process without privileges
    // could not raise it again afterwards.
    rlimit limited = before;
    limited.rlim_cur = 2000;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // 100 rows of about 40 bytes each: more than the limit.
    Outcome cut = run(experiment(), {"--replications", "100", "--jobs", "1", "--rows", rows});
    // Undone before any check: the limit holds for the whole process and would also cut the test's
    // own output if that goes to a file.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(cut.status, 70);
    EXPECT_EQ(cut.err, "trial: cannot write " + rows + ": File too large\n");
    EXPECT_EQ(readAll(rows), "an earlier file\n");
    const std::string name = std::filesystem::path(rows).filename().string();
    // The new content is first written to a file beside the target whose name starts with a dot
    // and the target's name. After the failure none of these may remain.
    EXPECT_EQ(filesStartingWith("." + name), std::vector<std::string>{});

    // The same command with the limit lifted, to show that the limit alone caused the failure and
    // that the old file can now be replaced.
    Outcome whole = run(experiment(), {"--replications", "100", "--jobs", "1", "--rows", rows});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(readAll(rows).substr(0, 29), "# replications 100 base_seed ");
    EXPECT_EQ(std::filesystem::status(rows).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A name near the longest a folder takes: the file written beside it first
// has a name no longer than it allows.
TEST(ResultFiles, ANameNearTheLongestIsWritten)
{
    // Subtracting the folder's length from that of an empty temporary path leaves the fixed start
    // of the file name; the rest up to 250 is filled with n. With "experiment_main_test_default_",
    // 29 characters, that makes 221. The sizes are unsigned, but a wrap in the subtraction would
    // be undone by the addition.
    const std::string table = temporaryPath(std::string(250 - temporaryPath("").size() + ::testing::TempDir().size(), 'n'));
    // Common Linux file systems allow 255 bytes in a name, so five are left here: too few to add
    // much to the name for the file written beside it.
    ASSERT_EQ(std::filesystem::path(table).filename().string().size(), 250u);
    Outcome outcome = run(experiment(), {"--replications", "2", "--csv", table});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readAll(table).substr(0, 9), "figure,n,");
    std::filesystem::remove(table);
}

// A file that may not be written is not replaced behind its back: the
// rename that writes files whole needs only the folder's permission. (Root
// may write any file: nothing to refuse there.)
TEST(ResultFiles, AReadOnlyFileIsRefusedNotReplaced)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write a read-only file";
    const std::string table = temporaryPath("read_only.csv");
    // A read-only file left by an interrupted run could not be opened for writing below. Removing
    // it needs permission on the folder alone.
    std::filesystem::remove(table);
    std::ofstream(table, std::ios::binary) << "kept\n";
    std::filesystem::permissions(table, std::filesystem::perms::owner_read);
    Outcome outcome = run(experiment(), {"--replications", "2", "--csv", table});
    EXPECT_EQ(outcome.status, 70);
    EXPECT_EQ(outcome.err, "trial: cannot write " + table + ": Permission denied\n");
    EXPECT_EQ(readAll(table), "kept\n");
    // Gives the file back its write permission, so that later writes to this path are possible.
    std::filesystem::permissions(table, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The usage asked for is the program's output: on a full device, status 70.
TEST(ResultFiles, AUsageThatCannotBeWrittenIsAFailure)
{
    // Text still in the buffer belongs to the real output; unflushed, it would go to the full
    // device and be lost, and could cause the failure by itself.
    std::fflush(stdout);
    // Keeps a second descriptor for the real output, from which it is restored below. run() cannot
    // be used in this test, as it would point standard output at its capture file.
    int saved = dup(1);
    ASSERT_GE(saved, 0);
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    dup2(full, 1);
    close(full);
    ::testing::internal::CaptureStderr();
    std::string program = "trial";
    std::string help = "--help";
    char* argv[] = {program.data(), help.data(), nullptr};
    int status = experimentMain(experiment(), 2, argv);
    std::string err = ::testing::internal::GetCapturedStderr();
    // The failed write leaves the error flag set on stdout. It has to be cleared, or later tests
    // in this process that look at the flag would see a failure that is not theirs.
    std::clearerr(stdout);
    // Done before the checks, so that their messages reach the real output and not the full
    // device.
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(status, 70);
    EXPECT_EQ(err, "trial: cannot write the usage to standard output\n");
}

// Rows sent to standard output, which is a file here (the test captures it):
// the rows, then the table, both whole and in order.
TEST(ResultFiles, RowsToStandardOutputComeBeforeTheTable)
{
    // Two names for the same descriptor. On Linux, opening either one when it leads to a regular
    // file gives a new position at the start of that file, so rows and table written through
    // separate positions could overwrite each other.
    for (const char* name : {"/dev/stdout", "/dev/fd/1"}) {
        Outcome outcome = run(experiment(), {"--replications", "2", "--rows", name});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out.substr(0, 29), "# replications 2 base_seed 1\n") << name;
        // The line break before the word makes this the heading of the printed table, not some
        // text within a row.
        std::size_t table = outcome.out.find("\nfigure ");
        ASSERT_NE(table, std::string::npos) << outcome.out;
        // The row of replication 1 is the last of the two, so finding it before the table shows
        // that the rows were finished first.
        EXPECT_NE(outcome.out.find("\n1,"), std::string::npos) << outcome.out;
        EXPECT_LT(outcome.out.find("\n1,"), table) << outcome.out;
    }
}

// Devices with no end and no line ends are refused at once, not read until
// the memory runs out.
TEST(ResultFiles, EndlessInputsAreRefusedWithoutReadingThemWhole)
{
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        Outcome outcome = run(experiment(), {"--merge", device});
        EXPECT_EQ(outcome.status, 70) << device;
        EXPECT_EQ(outcome.err, std::string("trial: ") + device +
                                   ":1: not a rows file (its first line must start with \"# replications\")\n");
    }
}
#endif

// A line far longer than any row is refused where it is, whatever follows.
TEST(ResultFiles, ALineLongerThanAnyRowIsRefused)
{
    const std::string path = temporaryPath("long_line.csv");
    {
        // The inner block closes the stream, so the whole line is on disk before the merge opens
        // the file.
        std::ofstream out(path, std::ios::binary);
        // The first line is valid and the second begins like a proper column line, so the length
        // is the one thing left to refuse.
        out << "# replications 1 base_seed 1\nreplication,seed,";
        // 16 shifted left by 20 is 16777216, the number of bytes in 16 MiB. One more x, besides
        // the column names already on the line, takes it over the limit, and no line end follows.
        out << std::string((std::size_t{16} << 20) + 1, 'x');
    }
    Outcome outcome = run(experiment(), {"--merge", path});
    EXPECT_EQ(outcome.status, 70);
    EXPECT_EQ(outcome.err, "trial: " + path + ":2: a line longer than 16 MiB (not a rows file)\n");
    // Takes more than 16 MiB out of the test folder again.
    std::filesystem::remove(path);
}

} // namespace
} // namespace sim
