#pragma once

#include <simulation/config.h>

#include <simulation/replications.h>

#include <string>
#include <vector>

namespace sim {

// One figure over the replications: n, mean, sample standard deviation, the
// 95% confidence interval of the mean (mean -+ t * sd / sqrt(n), t the 0.975
// quantile of Student's t with n - 1 degrees of freedom), minimum and maximum.
// With one replication the deviation and the interval are not-a-number.
struct FigureSummary {
    // The figure's name.
    std::string name;
    // The number of replications summarised.
    long long n = 0;
    // The mean over the replications.
    double mean = 0;
    // The sample standard deviation; not-a-number for one replication.
    double deviation = 0;
    // The lower end of the 95% confidence interval of the mean.
    double lowerBound = 0;
    // The upper end of the 95% confidence interval of the mean.
    double upperBound = 0;
    // The smallest value over the replications.
    double min = 0;
    // The largest value over the replications.
    double max = 0;
};

// The summaries of every figure, in the order of the names. The sums run in
// order of replication number, so the same rows give the same numbers,
// however they were produced or merged.
std::vector<FigureSummary> summarize(const ReplicationRows& rows);

// The table as aligned text: one line per figure, numbers with four decimals
// (not-a-number as "nan", infinities as "inf" and "-inf"). Nothing is cut: a
// long name widens the name column, a long number its own line. A name stays
// on its line: its backslashes and control characters are shown as C
// escapes ("\\", "\n", "\r", "\t", "\x1b"); names are aligned by their
// UTF-8 characters. With parameters, a line before the table shows them in
// their order, "parameters: servers=3 arrival-rate=2.5 label=\"two words\"":
// a text between double quotes (its double quotes and backslashes escaped
// with a backslash), the other kinds as written.
std::string tableText(const std::vector<FigureSummary>& table, const std::vector<ParameterValue>& parameters = {});
// The table as CSV with a header line, quoted as RFC 4180 has it (a name with
// a comma, a double quote or a line end between double quotes); numbers in
// full precision (17 significant digits, "nan", "inf", "-inf"), whatever the
// locale. The columns are figure,n,mean,sd,ci95_low,ci95_high,min,max, then
// one per parameter, named as it is, with its value (as written) on every
// line: tables of several runs stack into one, and a reader that looks for
// the columns it knows reads them as before.
std::string tableCsv(const std::vector<FigureSummary>& table, const std::vector<ParameterValue>& parameters = {});
// The table as a JSON object {"replications", "base_seed", "parameters",
// "figures": [...]}: "parameters" (only when the rows have some) maps each
// name to its value, a number for an integer or a real, true or false for a
// flag, a string for a text or a choice. Not-a-number and infinite figures
// are null; a name's or a text's bytes that are not UTF-8 become U+FFFD.
std::string tableJson(const std::vector<FigureSummary>& table, const ReplicationRows& rows);

} // namespace sim
