#pragma once

#include <simulation/config.h>

#include <simulation/parameters.h>
#include <simulation/replications.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace sim {

namespace detail {

template <typename T>
struct IsStdFunction : std::false_type {};
template <typename Signature>
struct IsStdFunction<std::function<Signature>> : std::true_type {};

template <typename Signature>
class WithParameters;

// A callable of the signature R(Args...) that is given the model parameters
// besides: made from one that takes them last, R(Args..., const Parameters&),
// or from one that does not, R(Args...), and then ignores them. Empty when
// made from nothing, nullptr, an empty std::function or a null pointer.
template <typename R, typename... Args>
class WithParameters<R(Args...)> {
public:
    WithParameters() = default;
    WithParameters(std::nullptr_t) {}

    template <typename F>
        requires(!std::is_same_v<F, WithParameters> && std::is_invocable_r_v<R, F&, Args..., const Parameters&>)
    WithParameters(F f)
        : takesParameters_(true)
    {
        if (!isNull(f))
            call_ = std::move(f);
    }

    template <typename F>
        requires(!std::is_invocable_v<F&, Args..., const Parameters&> && std::is_invocable_r_v<R, F&, Args...>)
    WithParameters(F f)
    {
        if (!isNull(f))
            call_ = [g = std::move(f)](Args... arguments, const Parameters&) mutable -> R {
                return g(std::forward<Args>(arguments)...);
            };
    }

    explicit operator bool() const { return static_cast<bool>(call_); }
    // Whether it was made from a callable that takes the parameters.
    bool takesParameters() const { return takesParameters_; }

    R operator()(Args... arguments, const Parameters& parameters) const
    {
        return call_(std::forward<Args>(arguments)..., parameters);
    }

private:
    template <typename F>
    static bool isNull(const F& f)
    {
        if constexpr (std::is_pointer_v<F> || std::is_member_pointer_v<F> || IsStdFunction<F>::value)
            return !f;
        else
            return false;
    }

    std::function<R(Args..., const Parameters&)> call_;
    bool takesParameters_ = false;
};

} // namespace detail

// An experiment's model: one replication, given its seed and, when it takes
// them, the parameters of the command line. It is called as
//   Figures(Simulation& block, std::uint64_t seed, const Parameters& parameters)
// or, for a model without parameters,
//   Figures(Simulation& block, std::uint64_t seed)
// Replications run at the same time on several host threads, each with the
// same parameters: reading them is safe.
using ExperimentModel = detail::WithParameters<Figures(Simulation&, std::uint64_t)>;

// A model as a command-line experiment. experimentMain gives it the standard
// options:
//   --replications R [--seed S] [--jobs J] [--csv FILE] [--json FILE]
//       [--slice I/K] [--rows FILE]
//       runs replications (R from 1 to 10^9; the I-th of K equal slices of
//       them with --slice, 0 <= I < K <= R), prints the table of their
//       figures on standard output and writes it as CSV or JSON; --rows
//       writes one CSV row per replication besides, for a later --merge.
//       --jobs J (1 to 4096) host threads run replications at once; without
//       it, one per processor the process may run on (its affinity mask).
//       R, S, J, I and K are whole numbers in decimal digits and nothing
//       else: "010" is 10; "0x10", "+2", " 3" and "1e3" are refused
//   --merge FILE... [--csv FILE] [--json FILE]
//       reads rows files and prints the same table as one run of all their
//       replications
//   --seed S           alone: one run with seed S (when the model offers one)
//   --help
// and one option per model parameter it declares (--NAME VALUE; a flag is
// --NAME for true and --no-NAME for false), listed by --help after the
// standard ones with its type, range, default and help. Every run of the
// command line (the replications, --seed alone) is given their values; the
// ones not given keep their defaults. The values are written into the
// results: the text table's first line, the CSV table's last columns, the
// JSON table's "parameters", and the rows files, so that --merge refuses rows
// made with other values. Parameters given with --merge must be the ones the
// rows were made with; the table is the rows' parameters.
//
// Every file written (--rows, --csv, --json) is either complete or not
// there under its name: it is written beside its final name first, as
// ".NAME.NUMBER.partial" in the same folder (NAME cut after 100 bytes), and
// renamed once whole (a file it replaces keeps its permissions, and symbolic
// links to it stay links; a file that may not be written is refused, not
// replaced); a write that fails removes that file and leaves an earlier file
// of the name as it was, and a run killed while writing leaves at most that
// ".partial" file. A device, a FIFO, a socket, or a path in /dev or /proc is
// written in place; /dev/stdout (or /dev/fd/1) is written through standard
// output, before the table that follows it there. An output that can be
// seen not to be writable before the run (a missing folder, a folder, a
// read-only file) ends the program before any replication runs. The files --merge reads are taken as untrusted: a file
// that does not start as a rows file is not read on (a device of endless
// bytes is refused at once), a line longer than 16 MiB is refused where it
// is, and a UTF-8 byte order mark before the first line is taken.
//
// The parameters do not change the seeds: the same base seed gives each
// replication the same seed whatever the parameters, so two runs with other
// values compare on the same random numbers. The same values give the same
// table for any --jobs and any slicing.
struct Experiment {
    // The program's name in the usage text.
    std::string program;
    // What the experiment does, at the head of the usage text (`--help`).
    std::string description;
    // The model that each replication runs (see ExperimentModel).
    ExperimentModel model;
    // The model's parameters, with their defaults; experimentMain gives the
    // model and singleRun a copy that holds the command line's values.
    Parameters parameters;
    // The seed of each replication from the base seed; a merge checks the
    // rows' seeds against it.
    SeedRule seedOf = mixedReplicationSeed;
    // The base seed when `--seed` is not given.
    std::uint64_t defaultSeed = 1;
    // The largest seed `--seed` accepts.
    std::uint64_t maxSeed = UINT64_MAX;
    // Runs `--seed S` given alone: int(std::uint64_t seed), or
    // int(std::uint64_t seed, const Parameters&); when empty, `--seed` needs
    // `--replications`.
    detail::WithParameters<int(std::uint64_t)> singleRun;
    // Runs the program started with no arguments (with the parameters'
    // defaults, when it takes them): int() or int(const Parameters&); when
    // empty, no arguments is a usage error.
    detail::WithParameters<int()> noArguments;
};

// Runs the experiment as its command line asks, and answers the program's
// exit status.
//
// Exit statuses: 0 done; 2 a bad command line (the message and the usage on
// standard error; an unknown option, a number out of its range or not in
// decimal digits, a slice that is not I/K, a slice count above the
// replications, options that do not go together, an empty file name, two of
// --rows, --csv and --json naming one file (also through symbolic links,
// dangling ones included), or an output naming a file that --merge reads; a
// parameter's value that Parameters::set refuses, named
// with its option, "--servers: must be from 1 to 64, not 70", a parameter
// given twice, and a flag given both as --NAME and --no-NAME); 70 the
// experiment could not be completed, with a message on standard error: a
// parameter declaration that was refused (Parameters::declarationError), an
// experiment with parameters whose model or singleRun does not take them, a
// rows file that cannot be read or is malformed ("FILE:LINE: what is
// wrong"), rows whose seed is not the one this experiment's seed rule gives
// their replication, rows made with other parameters than this experiment
// declares, than the other files or than the command line gives ("FILE:LINE:
// parameter servers is 4, where a.csv:2 has 3"), files that do not merge
// (missing or duplicate replications are named), an output file that cannot
// be written ("cannot write FILE: REASON"; standard output and the usage
// asked for by --help too), a replication that failed or could not go on
// (named with its seed; a get of a parameter that is not declared, or as
// another type, is such a failure), memory that ran out ("out of memory").
// An exception of any type out of singleRun or noArguments ends the program
// with its message and status 70 too.
int experimentMain(const Experiment& experiment, int argc, char** argv);

} // namespace sim
