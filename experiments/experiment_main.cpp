#include <simulation/experiment_main.h>

#include <simulation/replication_rows.h>
#include <simulation/result_table.h>

#include "parameters_access.h"
#include "quoted_text.h"
#include "result_files.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <optional>

namespace sim {

namespace {

constexpr int usageStatus = 2;
constexpr int failureStatus = 70;

// A failure that ends the experiment with status 70.
struct ExperimentFailure {
    std::string message;
};

// The I and K of "I/K": each a whole number in decimal digits, nothing
// else, with 0 <= I < K.
bool parseSlice(const std::string& text, Slice& slice)
{
    std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    auto number = [](std::string_view digits, long long& value) {
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return error == std::errc{} && end == digits.data() + digits.size();
    };
    std::string_view all = text;
    if (!number(all.substr(0, slash), slice.index) || !number(all.substr(slash + 1), slice.count))
        return false;
    return slice.count >= 1 && slice.index < slice.count;
}

// A number of the command line is read whole, in decimal digits: CLI11 alone
// takes "0x10" for 16, "010" for 8 and " 3" for 3. The leading zeros are
// taken off before CLI11 reads it, so that "010" is 10.
const CLI::Validator decimalDigits(
    [](std::string& text) -> std::string {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return "must be a whole number in decimal digits, not " + detail::quoted(text);
        text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
        return {};
    },
    "", "decimal digits");

// An output that would overwrite another output or an input: refused before
// anything runs, as a bad command line.
void refuseClashingFiles(const std::vector<std::pair<std::string, std::string>>& outputs,
                         const std::vector<std::string>& inputs)
{
    using detail::sameFile;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].second.empty())
            continue;
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (!outputs[j].second.empty() && sameFile(outputs[i].second, outputs[j].second))
                throw CLI::ValidationError(outputs[i].first + " and " + outputs[j].first,
                                           "name the same file " + outputs[i].second);
        }
        for (const auto& input : inputs) {
            if (sameFile(outputs[i].second, input))
                throw CLI::ValidationError(outputs[i].first,
                                           "would overwrite the rows file " + input + " that --merge reads");
        }
    }
}

// Each row's seed must be the one this experiment gives its replication: rows
// of another program, or of another seed rule, are not this experiment's.
void checkSeeds(const Experiment& experiment, const ReplicationRows& part, const std::string& source)
{
    for (const auto& row : part.rows) {
        std::uint64_t expected = experiment.seedOf(part.baseSeed, row.replication);
        if (row.seed != expected)
            throw RowsError(source + ": replication " + std::to_string(row.replication) + " has seed " +
                            std::to_string(row.seed) + ", where this experiment with base seed " +
                            std::to_string(part.baseSeed) + " gives it seed " + std::to_string(expected) +
                            " (rows of another program or seed rule)");
    }
}

// The usage text's name for a parameter's type.
const char* typeName(ParameterKind kind)
{
    switch (kind) {
    case ParameterKind::integer: return "INTEGER";
    case ParameterKind::real: return "REAL";
    case ParameterKind::choice: return "CHOICE";
    default: return "TEXT";
    }
}

const std::string parameterGroup = "Model parameters";

// The usage text, with a flag parameter shown as "--cache,--no-cache" (CLI11
// would add the value of the second, "{false}", which reads like a default).
class UsageFormatter : public CLI::Formatter {
public:
    std::string make_option_name(const CLI::Option* option, bool positional) const override
    {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        if (option->get_group() == parameterGroup) {
            std::size_t open = name.find('{');
            if (open != std::string::npos)
                name.erase(open, name.find('}', open) - open + 1);
        }
        return name;
    }
};

// A parameter's value as the command line gave it, and where a rows file
// has it.
struct GivenValue {
    std::string written;
    std::string where;
};

// Checks the parameters of a rows file: each one this experiment declares,
// of its kind and with a value it takes, the one the command line gives
// when it gives one and the one of the first file (when `first` has them);
// answers them in the order of the declarations, in their written forms.
// Parameter i of a file is on its line 2 + i, after the first line.
std::vector<ParameterValue> checkParameters(const std::vector<detail::ParameterEntry>& declared,
                                            const std::vector<std::optional<GivenValue>>& commandLine,
                                            std::vector<std::optional<GivenValue>>& first,
                                            const ReplicationRows& part, const std::string& source)
{
    bool firstFile = std::none_of(first.begin(), first.end(), [](const auto& value) { return value.has_value(); });
    std::vector<std::optional<std::string>> found(declared.size());
    // "a.csv:3: parameter servers" and what is wrong with it.
    auto refusal = [](const std::string& where, const std::string& name, const std::string& what) {
        return RowsError(where + ": parameter " + name + what);
    };
    auto article = [](ParameterKind kind) { return kind == ParameterKind::integer ? "an " : "a "; };
    for (std::size_t i = 0; i < part.parameters.size(); ++i) {
        const ParameterValue& parameter = part.parameters[i];
        const std::string where = source + ":" + std::to_string(2 + i);
        auto entry = std::find_if(declared.begin(), declared.end(),
                                  [&](const auto& e) { return e.name == parameter.name; });
        if (entry == declared.end())
            throw refusal(where, parameter.name, " is not one of this experiment's (rows of another program or version)");
        std::size_t index = static_cast<std::size_t>(entry - declared.begin());
        if (entry->kind != parameter.kind) {
            std::string what = " is ";
            what.append(article(parameter.kind)).append(parameterKindName(parameter.kind));
            what.append(", where this experiment declares ").append(article(entry->kind));
            what.append(parameterKindName(entry->kind)).append(" (rows of another program or version)");
            throw refusal(where, parameter.name, what);
        }
        std::string written;
        std::string problem = detail::valueProblem(*entry, parameter.text, written);
        if (!problem.empty())
            throw refusal(where, parameter.name, ": " + problem.append(" (rows of another program or version)"));
        // "... is 4, where the command line gives 3" or "where a.csv:2 has 3".
        auto differs = [&](const std::string& whereElse, const char* verb, const std::string& otherValue) {
            std::string what = " is ";
            what.append(detail::shownValue(entry->kind, written)).append(", where ").append(whereElse);
            what.append(verb).append(detail::shownValue(entry->kind, otherValue));
            return refusal(where, parameter.name, what);
        };
        if (commandLine[index] && commandLine[index]->written != written)
            throw differs("the command line", " gives ", commandLine[index]->written);
        if (!firstFile && first[index] && first[index]->written != written)
            throw differs(first[index]->where, " has ", first[index]->written);
        found[index] = written;
        if (firstFile)
            first[index] = GivenValue{written, where};
    }
    std::vector<ParameterValue> values;
    for (std::size_t d = 0; d < declared.size(); ++d) {
        if (!found[d])
            throw RowsError(source + ":" + std::to_string(2 + part.parameters.size()) + ": no parameter " +
                            declared[d].name + " (rows made without it, by another program or version)");
        values.push_back({declared[d].name, declared[d].kind, *found[d]});
    }
    return values;
}

void writeTable(const ReplicationRows& rows, const std::string& csv, const std::string& json)
{
    std::vector<FigureSummary> table = summarize(rows);
    std::string text = tableText(table, rows.parameters);
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
        throw ExperimentFailure{"cannot write the table to standard output"};
    if (!csv.empty())
        detail::writeWholeFile(csv, tableCsv(table, rows.parameters));
    if (!json.empty())
        detail::writeWholeFile(json, tableJson(table, rows));
}

// Runs one of the experiment's actions: an exception of any type that it lets
// out ends the program's run with its message and status 70.
template <typename Action>
int guarded(const Experiment& experiment, Action&& action)
{
    try {
        return action();
    } catch (const ExperimentFailure& failure) {
        std::cerr << experiment.program << ": " << failure.message << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << experiment.program << ": out of memory\n";
    } catch (const std::exception& error) {
        std::cerr << experiment.program << ": " << error.what() << "\n";
    } catch (...) {
        std::cerr << experiment.program << ": failed with an exception that is not a std::exception\n";
    }
    return failureStatus;
}

} // namespace

int experimentMain(const Experiment& experiment, int argc, char** argv)
{
    const std::vector<detail::ParameterEntry>& declared = detail::ParametersAccess::entries(experiment.parameters);
    {
        // Mistakes in the program itself, whatever its command line.
        std::string mistake = experiment.parameters.declarationError();
        if (mistake.empty() && !declared.empty() && experiment.model && !experiment.model.takesParameters())
            mistake = "the experiment declares parameters, but its model does not take them (a model "
                      "Figures(Simulation&, std::uint64_t seed, const Parameters&) does)";
        if (mistake.empty() && !declared.empty() && experiment.singleRun && !experiment.singleRun.takesParameters())
            mistake = "the experiment declares parameters, but its singleRun does not take them (a singleRun "
                      "int(std::uint64_t seed, const Parameters&) does)";
        if (!mistake.empty()) {
            std::cerr << experiment.program << ": " << mistake << "\n";
            return failureStatus;
        }
    }

    if (argc <= 1 && experiment.noArguments)
        return guarded(experiment, [&] { return experiment.noArguments(experiment.parameters); });

    CLI::App app{experiment.description, experiment.program};
    // Options are --name on every platform: a path such as /data/rows.csv is
    // a value, not a Windows-style option.
    app.allow_windows_style_options(false);
    long long replications = 0;
    std::uint64_t seed = experiment.defaultSeed;
    unsigned jobs = 0;
    std::string sliceText;
    std::string csv;
    std::string json;
    std::string rowsFile;
    std::vector<std::string> mergeFiles;

    auto* replicationsOption = app.add_option("--replications", replications, "number of replications")
                                   ->transform(decimalDigits)
                                   ->check(CLI::Range(1LL, 1000000000LL));
    auto* seedOption = app.add_option("--seed", seed, "base seed (default " +
                                                          std::to_string(experiment.defaultSeed) + ")")
                           ->transform(decimalDigits)
                           ->check(CLI::Range(std::uint64_t{0}, experiment.maxSeed));
    auto* jobsOption = app.add_option("--jobs", jobs, "host threads running replications (default: one per processor this process may use)")
                           ->transform(decimalDigits)
                           ->check(CLI::Range(1u, 4096u));
    auto* sliceOption = app.add_option("--slice", sliceText, "run only slice I (from 0) of K equal slices")
                            ->type_name("I/K");
    auto* csvOption = app.add_option("--csv", csv, "write the table as CSV to FILE")->type_name("FILE");
    auto* jsonOption = app.add_option("--json", json, "write the table as JSON to FILE")->type_name("FILE");
    auto* rowsOption = app.add_option("--rows", rowsFile, "write one CSV row per replication to FILE")
                           ->type_name("FILE");
    auto* mergeOption = app.add_option("--merge", mergeFiles, "merge rows files and print their table")
                            ->type_name("FILE");
    mergeOption->excludes(replicationsOption)->excludes(seedOption)->excludes(jobsOption)->excludes(sliceOption)
        ->excludes(rowsOption);
    sliceOption->needs(replicationsOption);
    rowsOption->needs(replicationsOption);
    jobsOption->needs(replicationsOption);

    // One option per parameter, after the standard ones in the usage. The
    // values are taken as text and checked by the parameter itself, so that
    // a value is read whole and by the same rules as in a rows file.
    app.formatter(std::make_shared<UsageFormatter>());
    std::vector<std::string> parameterTexts(declared.size());
    std::vector<CLI::Option*> parameterOptions;
    for (std::size_t i = 0; i < declared.size(); ++i) {
        const detail::ParameterEntry& entry = declared[i];
        CLI::Option* option = nullptr;
        if (entry.kind == ParameterKind::flag)
            option = app.add_flag("--" + entry.name + ",!--no-" + entry.name)->disable_flag_override();
        else
            option = app.add_option("--" + entry.name, parameterTexts[i])->type_name(typeName(entry.kind));
        option->description(detail::usageDescription(entry))->group(parameterGroup);
        parameterOptions.push_back(option);
    }

    Slice slice;
    Parameters values = experiment.parameters;
    std::vector<std::optional<GivenValue>> givenValues(declared.size());
    try {
        app.parse(argc, argv);
        for (std::size_t i = 0; i < declared.size(); ++i) {
            const detail::ParameterEntry& entry = declared[i];
            CLI::Option* option = parameterOptions[i];
            if (option->count() == 0)
                continue;
            std::string text = parameterTexts[i];
            if (entry.kind == ParameterKind::flag) {
                const std::vector<std::string>& results = option->results();
                if (std::find(results.begin(), results.end(), "true") != results.end() &&
                    std::find(results.begin(), results.end(), "false") != results.end())
                    throw CLI::ValidationError("--" + entry.name + " and --no-" + entry.name,
                                               "the flag cannot be both");
                text = results.front();
            }
            std::string written;
            std::string problem = detail::valueProblem(entry, text, written);
            if (!problem.empty())
                throw CLI::ValidationError("--" + entry.name, problem);
            values.set(entry.name, written);
            givenValues[i] = GivenValue{written, "the command line"};
        }
        if (sliceOption->count() != 0 && !parseSlice(sliceText, slice))
            throw CLI::ValidationError("--slice", "must be I/K, whole numbers in decimal digits with 0 <= I < K, not " +
                                                      detail::quoted(sliceText));
        if (sliceOption->count() != 0 && slice.count > replications)
            throw CLI::ValidationError("--slice", "K " + std::to_string(slice.count) + " is more than --replications " +
                                                      std::to_string(replications) + ": a slice would be empty");
        bool single = replicationsOption->count() == 0 && mergeOption->count() == 0;
        if (single && (seedOption->count() == 0 || !experiment.singleRun))
            throw CLI::RequiredError(experiment.singleRun ? "--replications, --merge or --seed"
                                                          : "--replications or --merge");
        if (single && (csvOption->count() != 0 || jsonOption->count() != 0))
            throw CLI::ValidationError("--csv/--json", "need --replications or --merge");
        for (const auto& [option, file] : {std::pair{rowsOption, &rowsFile}, {csvOption, &csv}, {jsonOption, &json}}) {
            if (option->count() != 0 && file->empty())
                throw CLI::ValidationError(option->get_name(), "the file name is empty");
        }
        if (std::find(mergeFiles.begin(), mergeFiles.end(), std::string()) != mergeFiles.end())
            throw CLI::ValidationError("--merge", "a file name is empty");
        refuseClashingFiles({{"--rows", rowsFile}, {"--csv", csv}, {"--json", json}}, mergeFiles);
    } catch (const CLI::CallForHelp&) {
        // Asked for, the usage is the program's output: one that cannot be
        // written is a failure, not a success.
        std::string usage = app.help();
        if (std::fputs(usage.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            std::cerr << experiment.program << ": cannot write the usage to standard output\n";
            return failureStatus;
        }
        return 0;
    } catch (const CLI::ParseError& error) {
        std::cerr << experiment.program << ": " << error.what() << "\n" << app.help();
        return usageStatus;
    }

    return guarded(experiment, [&]() -> int {
        if (replicationsOption->count() == 0 && mergeOption->count() == 0)
            return experiment.singleRun(seed, values);

        if (mergeOption->count() != 0) {
            for (const std::string* file : {&csv, &json}) {
                if (!file->empty())
                    detail::checkWritable(*file);
            }
            std::vector<ReplicationRows> parts;
            parts.reserve(mergeFiles.size());
            std::vector<std::optional<GivenValue>> first(declared.size());
            for (const auto& file : mergeFiles) {
                parts.push_back(parseRowsCsv(detail::readRowsText(file), file));
                if (experiment.seedOf)
                    checkSeeds(experiment, parts.back(), file);
                parts.back().parameters = checkParameters(declared, givenValues, first, parts.back(), file);
            }
            writeTable(mergeRows(parts, mergeFiles), csv, json);
            return 0;
        }

        // An output that cannot be written fails now, not after the run.
        for (const std::string* file : {&rowsFile, &csv, &json}) {
            if (!file->empty())
                detail::checkWritable(*file);
        }
        ReplicationPlan plan;
        plan.replications = replications;
        plan.baseSeed = seed;
        plan.jobs = jobs;
        plan.slice = slice;
        plan.seedOf = experiment.seedOf;
        // Every replication reads the same values; none changes them.
        ReplicationModel model;
        if (experiment.model)
            model = [&](Simulation& block, std::uint64_t replicationSeed) {
                return experiment.model(block, replicationSeed, values);
            };
        ReplicationRows rows = runReplications(plan, model);
        rows.parameters = values.values();
        if (!rowsFile.empty())
            detail::writeWholeFile(rowsFile, rowsCsv(rows));
        writeTable(rows, csv, json);
        return 0;
    });
}

} // namespace sim
