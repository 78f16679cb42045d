#pragma once

#include <simulation/config.h>

#include <simulation/replications.h>

#include <cstdint>
#include <functional>
#include <string>

namespace sim {

// A model as a command-line experiment. experimentMain gives it the standard
// options:
//   --replications R [--seed S] [--jobs J] [--csv FILE] [--json FILE]
//       [--slice I/K] [--rows FILE]
//       runs replications (R from 1 to 10^9; the I-th of K equal slices of
//       them with --slice, 0 <= I < K <= R), prints the table of their
//       figures on standard output and writes it as CSV or JSON; --rows
//       writes one CSV row per replication besides, for a later --merge.
//       --jobs J (1 to 4096) host threads run replications at once; without
//       it, one per processor the process may run on (its affinity mask)
//   --merge FILE... [--csv FILE] [--json FILE]
//       reads rows files and prints the same table as one run of all their
//       replications
//   --seed S           alone: one run with seed S (when the model offers one)
//   --help
struct Experiment {
    // The program's name in the usage text.
    std::string program;
    std::string description;
    ReplicationModel model;
    SeedRule seedOf = mixedReplicationSeed;
    std::uint64_t defaultSeed = 1;
    // The largest seed --seed accepts.
    std::uint64_t maxSeed = UINT64_MAX;
    // Runs `--seed S` given alone; when empty, --seed needs --replications.
    std::function<int(std::uint64_t seed)> singleRun;
    // Runs the program started with no arguments; when empty, that is a usage
    // error.
    std::function<int()> noArguments;
};

// Exit statuses: 0 done; 2 a bad command line (the message and the usage on
// standard error; a number out of its range, a slice count above the
// replications, options that do not go together, two of --rows, --csv and
// --json naming one file, or an output naming a file that --merge reads); 70
// the experiment could not be completed, with a message on standard error: a
// rows file that cannot be read or is malformed ("FILE:LINE: what is
// wrong"), rows whose seed is not the one this experiment's seed rule gives
// their replication, files that do not merge (missing or duplicate
// replications are named), an output file
// that cannot be written, a replication that failed or could not go on
// (named with its seed). An exception of any type out of singleRun or
// noArguments ends the program with its message and status 70 too.
int experimentMain(const Experiment& experiment, int argc, char** argv);

} // namespace sim
