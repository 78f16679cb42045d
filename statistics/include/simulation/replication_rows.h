#pragma once

#include <simulation/config.h>

#include <simulation/replications.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

// The rows of one slice as CSV, one line per replication:
//   # replications 1000 base_seed 42
//   replication,seed,FIGURE,FIGURE,... (one column per named figure)
//   17,12345,0.25,...
// The first line tells a merge how many replications the whole experiment
// has. Values are written with 17 significant digits, which read back as the
// same doubles.
std::string rowsCsv(const ReplicationRows& rows);

// A rows file that cannot be used: unreadable, malformed, or a set of files
// that does not hold each replication exactly once.
class RowsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads what rowsCsv wrote; throws RowsError naming the line that is wrong.
ReplicationRows parseRowsCsv(const std::string& text, const std::string& source);

// The rows of several slices together, in order of replication number. Throws
// RowsError when they disagree (number of replications, base seed, figure
// names) or when a replication is missing or appears more than once; the
// message names those replications ("missing: 3, 10-12").
ReplicationRows mergeRows(const std::vector<ReplicationRows>& parts);

} // namespace sim
