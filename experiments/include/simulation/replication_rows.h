#pragma once

#include <simulation/config.h>

#include <simulation/replications.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

// The rows of one slice as CSV, one line per replication:
//   # replications 1000 base_seed 42
//   # parameter servers integer 3          (one line per model parameter)
//   # parameter arrival-rate real 2.5
//   replication,seed,FIGURE,FIGURE,... (one column per named figure)
//   17,12345,0.25,...
// The first line tells a merge how many replications the whole experiment
// has; the parameter lines, "# parameter NAME KIND VALUE" in the order of
// the rows' parameters, what they were made with (KIND is integer, real,
// text, flag or choice, VALUE the rest of the line in its written form, see
// ParameterValue). Rows without parameters have no such lines. The rest is
// CSV as RFC 4180 has it: a figure name that holds a comma, a double quote or
// a line end is written between double quotes, its double quotes doubled.
// Values are written with 17 significant digits, which read back as the same
// doubles ("nan", "inf" and "-inf" as such), whatever the locale. Throws
// std::invalid_argument for a parameter that a rows file cannot carry: a name
// that is not letters, digits, - and _ starting with a letter, or a text that
// is not a value of its kind (a text with a control character, say).
std::string rowsCsv(const ReplicationRows& rows);

// A rows file that cannot be used: unreadable, malformed, or a set of files
// that does not hold each replication exactly once.
class RowsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads what rowsCsv wrote, taking nothing on trust. It throws RowsError
// "SOURCE:LINE: what is wrong" unless the first line is "# replications R
// base_seed S" (R from 1, S an unsigned 64-bit number), then parameter
// lines, each a name, a kind and a value of that kind (a parameter given
// twice is refused; the values are kept in their written forms, "0.90" as
// "0.9"), then the columns "replication,seed,..." and every other line one
// complete row: a line end after it (a file whose last row was cut short is
// refused), as many fields as columns, a replication number from 0 to R - 1,
// a seed and numbers that are whole fields (no blanks, no trailing text).
// Empty lines, unclosed quotes and text after a closing quote are refused
// too; CR LF line ends are taken, and a UTF-8 byte order mark before the
// first line is skipped. A field that a message quotes is shown on one line
// (control characters as \xNN) and cut after 60 characters. Its memory is
// proportional to the text, whatever R says.
ReplicationRows parseRowsCsv(const std::string& text, const std::string& source);

// The rows of several slices together, in order of replication number, with
// their parameters. Throws RowsError when they disagree (number of
// replications, base seed, parameters, figure names; the message names the
// files, sources[i] for parts[i], "part N" where no source is given, and the
// first parameter that differs, "b.csv was made with other parameter values
// than a.csv: servers=4 where a.csv has servers=3"), when a row holds a
// replication number outside the experiment or another number of values
// than there are names, or when a replication is missing or appears more
// than once; the message then names those replications ("missing replications: 3, 10-12", the first 20 ranges
// and a count of the rest). Time and memory are proportional to the rows
// present, however many replications the experiment claims.
ReplicationRows mergeRows(const std::vector<ReplicationRows>& parts, const std::vector<std::string>& sources = {});

} // namespace sim
