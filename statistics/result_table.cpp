/*
 * Reduces the rows of a set of replications to one summary per figure and renders the summaries as
 * aligned text, CSV or JSON. summarize() comes first: it runs each figure's column through a Tally
 * and adds a 95 % confidence interval. The renderers only read its table, so undefined values
 * reach them as not-a-number.
 */
#include <simulation/result_table.h>

#include <simulation/tally.h>

#include <boost/math/distributions/students_t.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <limits>

namespace sim {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The 0.975 quantile of Student's t with n - 1 degrees of freedom.
double studentQuantile(long long n)
{
    // One value leaves zero degrees of freedom, for which the distribution is not defined.
    if (n < 2)
        return notANumber;
    boost::math::students_t distribution(static_cast<double>(n - 1));
    // The upper tail of 0.025 is the 0.975 quantile: n = 5 gives 4 degrees of freedom and about
    // 2.776.
    return boost::math::quantile(boost::math::complement(distribution, 0.025));
}

std::string formatted(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// A number for CSV: full precision, "nan" and "inf" spelled out.
std::string exact(double value)
{
    return formatted("%.17g", value);
}

nlohmann::json jsonNumber(double value)
{
    // JSON has no notation for nan or infinity, so both become null.
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

} // namespace

std::vector<FigureSummary> summarize(const ReplicationRows& rows)
{
    std::vector<FigureSummary> table;
    for (std::size_t f = 0; f < rows.names.size(); ++f) {
        Tally tally;
        // A row too short for this figure adds not-a-number: it still counts in n and makes the
        // mean undefined, instead of silently shrinking the sample.
        for (const auto& row : rows.rows)
            tally.add(f < row.values.size() ? row.values[f] : notANumber);
        FigureSummary summary;
        summary.name = rows.names[f];
        summary.n = tally.count();
        summary.mean = tally.mean();
        // For a single value the tally answers 0, which would read as no spread at all.
        summary.deviation = summary.n > 1 ? tally.standardDeviation() : notANumber;
        // With n = 4 and a deviation of 2 this is 3.182 * 2 / 2 = 3.182; below two values it is
        // not-a-number, and so are both bounds.
        double halfWidth = studentQuantile(summary.n) * summary.deviation / std::sqrt(static_cast<double>(summary.n));
        summary.lowerBound = summary.mean - halfWidth;
        summary.upperBound = summary.mean + halfWidth;
        summary.min = tally.min();
        summary.max = tally.max();
        table.push_back(summary);
    }
    return table;
}

std::string tableText(const std::vector<FigureSummary>& table)
{
    // The length of the heading "figure", so the column never gets narrower than its title.
    std::size_t nameWidth = 6;
    for (const auto& row : table)
        nameWidth = std::max(nameWidth, row.name.size());
    std::string text;
    char line[512];
    std::snprintf(line, sizeof line, "%-*s %8s %12s %12s %12s %12s %12s %12s\n", static_cast<int>(nameWidth),
                  "figure", "n", "mean", "sd", "ci95 low", "ci95 high", "min", "max");
    text += line;
    for (const auto& row : table) {
        std::snprintf(line, sizeof line, "%-*s %8lld %12.4f %12.4f %12.4f %12.4f %12.4f %12.4f\n",
                      static_cast<int>(nameWidth), row.name.c_str(), row.n, row.mean, row.deviation,
                      row.lowerBound, row.upperBound, row.min, row.max);
        text += line;
    }
    return text;
}

std::string tableCsv(const std::vector<FigureSummary>& table)
{
    std::string text = "figure,n,mean,sd,ci95_low,ci95_high,min,max\n";
    for (const auto& row : table) {
        text += row.name + "," + std::to_string(row.n);
        // The order must match the heading line above.
        for (double value : {row.mean, row.deviation, row.lowerBound, row.upperBound, row.min, row.max})
            text.append(",").append(exact(value));
        text += "\n";
    }
    return text;
}

std::string tableJson(const std::vector<FigureSummary>& table, const ReplicationRows& rows)
{
    nlohmann::json figures = nlohmann::json::array();
    for (const auto& row : table) {
        figures.push_back({{"name", row.name},
                           {"n", row.n},
                           {"mean", jsonNumber(row.mean)},
                           {"sd", jsonNumber(row.deviation)},
                           {"ci95_low", jsonNumber(row.lowerBound)},
                           {"ci95_high", jsonNumber(row.upperBound)},
                           {"min", jsonNumber(row.min)},
                           {"max", jsonNumber(row.max)}});
    }
    // This json type sorts its keys, so base_seed is written first, whatever the order here.
    nlohmann::json document = {
        {"replications", rows.replications}, {"base_seed", rows.baseSeed}, {"figures", figures}};
    return document.dump(2) + "\n";
}

} // namespace sim
