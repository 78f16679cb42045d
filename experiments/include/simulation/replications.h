#pragma once

#include <simulation/config.h>

#include <simulation/main_block.h>
#include <simulation/parameters.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// The named figures one replication answers (a mean wait, a count, ...), in
// the same order and with the same names in every replication; each name
// given once, and none empty. A model may answer no figures at all: its
// tables then have their headings and no row, and its rows files rows of a
// replication number and a seed alone.
using Figures = std::vector<std::pair<std::string, double>>;

// One replication's body: the main program of its own simulation, given the
// replication's seed. It runs the model and answers its figures.
using ReplicationModel = std::function<Figures(Simulation& block, std::uint64_t seed)>;

// The seed of replication r of an experiment with base seed `base`.
using SeedRule = std::function<std::uint64_t(std::uint64_t base, long long replication)>;

// The default seed rule: derivedSeed(base, r) (<simulation/random_stream.h>),
// unrelated seeds for neighbouring replications.
std::uint64_t mixedReplicationSeed(std::uint64_t base, long long replication);

// The figures of one replication, as numbers in the order of the names.
struct ReplicationRow {
    // The replication's number, from 0.
    long long replication = 0;
    // The seed it ran with.
    std::uint64_t seed = 0;
    // Its figures' values, in the order of the rows' names.
    std::vector<double> values;
};

// The rows of some replications of an experiment of `replications` in all,
// in order of replication number, and the model parameters they were made
// with (experimentMain records them; runReplications leaves them empty), which
// rows files and result tables carry.
struct ReplicationRows {
    // The number of replications of the whole experiment; the rows may be
    // those of a slice of them.
    long long replications = 0;
    // The base seed that the replications' seeds come from.
    std::uint64_t baseSeed = 0;
    // The figures' names, in the order of every row's values.
    std::vector<std::string> names;
    // The rows present, in order of replication number.
    std::vector<ReplicationRow> rows;
    // The model parameters the rows were made with, in order of declaration.
    std::vector<ParameterValue> parameters;
};

// One of several equal slices of an experiment's replications.
//
// Slice `index` (from 0) of `count` equal slices of the replications 0 to
// replications - 1: the replications from replications * index / count up
// to, not including, replications * (index + 1) / count. Slice sizes differ
// by one at most; with more slices than replications some are empty. The
// bounds are exact for every replications and count a long long holds.
// sliceBounds throws std::invalid_argument for negative replications, a
// count below 1 or an index outside 0 to count - 1.
struct Slice {
    // Which slice, from 0.
    long long index = 0;
    // How many equal slices there are.
    long long count = 1;
};
// The bounds of a slice of the replications 0 to replications - 1: its
// first replication and the one after its last.
std::pair<long long, long long> sliceBounds(long long replications, Slice slice);

struct ReplicationPlan {
    // The replications of the whole experiment, 1 or more.
    long long replications = 1;
    // The base seed that seedOf derives each replication's seed from.
    std::uint64_t baseSeed = 1;
    // Host threads that run replications at once; 0 means one per processor
    // this process may run on (its CPU affinity mask: `taskset -c 2` gives
    // one). Never more threads than the slice has replications; when the
    // system refuses to create some, the replications run on the ones it
    // gave (on the calling thread when it gave none).
    unsigned jobs = 0;
    // The slice to run; the whole experiment by default.
    Slice slice;
    // The seed of replication r from the base seed.
    SeedRule seedOf = mixedReplicationSeed;
    // The progress line on standard error; shown only when standard error is a
    // terminal, whatever this says.
    bool progress = true;
};

// Runs the replications of the plan's slice, each as its own simulation
// (runSimulation) on one of `jobs` host threads, and answers their rows in
// order of replication number. Each row depends on its seed only, so the rows
// are the same whatever the number of threads.
//
// A plan with fewer than 1 replication, a slice that sliceBounds refuses, no
// seed rule or no model is refused before anything runs: std::invalid_argument.
//
// A replication that fails ends the experiment: no replication starts after
// it, the running ones end, and runReplications throws std::runtime_error
// whose message names the replication and its seed, "replication 3 (seed
// 12345) ...", the lowest-numbered one when several failed (the same one
// whatever the number of threads and the order in which they ended). A
// replication fails when its model or a process of its run lets an
// exception out (of any type; a std::exception's what() is in the message),
// when a process calls stop() before the model has answered its figures,
// when its figures include one without a name or a name given twice, or
// when their names are not those of the slice's first replication, in the
// same order (the message says where they differ: "replication 4 (seed 9)
// answered other figures than the first one: figure 2 is \"y\" where
// replication 0 (seed 5) has \"x\""). Rows for more replications than the
// memory holds are refused before any runs: std::runtime_error "not enough
// memory for the rows of N replications".
//
// A replication that cannot go on (nothing is left to run while its model has
// not answered, a deadlock say, or the system gives no thread for its main
// block) ends the program as runSimulation does, with exit status 70 and a
// message on standard error that starts with the replication and its seed.
ReplicationRows runReplications(const ReplicationPlan& plan, const ReplicationModel& model);

} // namespace sim
