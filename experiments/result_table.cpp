/*
 * Turns replication rows into summary statistics and renders those as a text table, CSV or JSON.
 * summarize goes through the rows once per figure and yields a FigureSummary for each name, in the
 * order of the names. The three writers take that table and return a string, so nothing here
 * touches a file or keeps state between calls. tableJson also takes the rows themselves, for the
 * replication count, seed and parameters, so its table must come from the same rows.
 */
#include <simulation/result_table.h>

#include <simulation/tally.h>

#include <boost/math/distributions/students_t.hpp>
#include <nlohmann/json.hpp>

#include "csv.h"
#include "numbers_text.h"
#include "parameters_access.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace sim {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The 0.975 quantile of Student's t with n - 1 degrees of freedom.
double studentQuantile(long long n)
{
    // With n = 1 there would be 0 degrees of freedom, for which the distribution is not defined;
    // NaN then carries through to the bounds.
    if (n < 2)
        return notANumber;
    // The complement asks for the point with 0.025 above it, which is the 0.975 quantile: n = 10
    // gives 9 degrees of freedom and about 2.262.
    boost::math::students_t distribution(static_cast<double>(n - 1));
    return boost::math::quantile(boost::math::complement(distribution, 0.025));
}

// A name as the text table shows it: on one line, its backslashes and control
// characters written as C escapes.
std::string shownName(const std::string& name)
{
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    for (char c : name) {
        // Plain char may be signed, so the range test and the shift below use the unsigned byte;
        // bytes from 0x80 up, as in UTF-8 names, then pass through unchanged.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': shown += "\\\\"; break;
        case '\n': shown += "\\n"; break;
        case '\r': shown += "\\r"; break;
        case '\t': shown += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                // Two hex digits, high half first: byte 0x1b becomes \x1b.
                shown += "\\x";
                shown += digits[byte >> 4];
                shown += digits[byte & 15];
            } else {
                shown += c;
            }
        }
    }
    return shown;
}

// The columns a text takes on a terminal, taken as one per UTF-8 character.
std::size_t columnsOf(const std::string& text)
{
    std::size_t columns = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "é" is 0xc3 0xa9, and only
    // 0xc3 counts.
    for (char c : text)
        columns += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
    return columns;
}

// The text, then spaces up to `width` columns (left-aligned).
void appendLeft(std::string& line, const std::string& text, std::size_t width)
{
    line += text;
    for (std::size_t used = columnsOf(text); used < width; ++used)
        line += ' ';
}

// A space, then spaces up to `width` columns, then the text (right-aligned);
// a longer text is written whole.
void appendRight(std::string& line, const std::string& text, std::size_t width)
{
    // This space comes on top of the width, so that a text that fills or overruns its column still
    // stands apart from the one before.
    line += ' ';
    for (std::size_t used = columnsOf(text); used < width; ++used)
        line += ' ';
    line += text;
}

nlohmann::json jsonNumber(double value)
{
    // JSON has no NaN or infinity, so an undefined statistic, such as the deviation of a single
    // value, is written as null.
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

// A parameter's value as JSON: integers and reals as numbers, flags as true
// or false, texts and choices as strings. A written form that is not of its
// kind (rows put together by hand) stays a string.
nlohmann::json jsonValue(const ParameterValue& parameter)
{
    const char* begin = parameter.text.data();
    const char* end = begin + parameter.text.size();
    if (parameter.kind == ParameterKind::integer) {
        long long value = 0;
        auto [stop, error] = std::from_chars(begin, end, value);
        // The number must take up the whole text: "12abc" stops early and "+5" does not parse, so
        // both stay strings, as does an integer too large for long long.
        if (error == std::errc{} && stop == end && begin != end)
            return value;
    } else if (parameter.kind == ParameterKind::real) {
        double value = 0;
        auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
        // from_chars also accepts "inf" and "nan", which JSON cannot hold as numbers; isfinite
        // leaves them as strings.
        if (error == std::errc{} && stop == end && begin != end && std::isfinite(value))
            return value;
    } else if (parameter.kind == ParameterKind::flag && (parameter.text == "true" || parameter.text == "false")) {
        return parameter.text == "true";
    }
    return parameter.text;
}

} // namespace

std::vector<FigureSummary> summarize(const ReplicationRows& rows)
{
    std::vector<FigureSummary> table;
    for (std::size_t f = 0; f < rows.names.size(); ++f) {
        Tally tally;
        // A row with fewer values than there are names counts as NaN for the figures it lacks,
        // rather than being read past its end.
        for (const auto& row : rows.rows)
            tally.add(f < row.values.size() ? row.values[f] : notANumber);
        FigureSummary summary;
        summary.name = rows.names[f];
        summary.n = tally.count();
        summary.mean = tally.mean();
        summary.deviation = summary.n > 1 ? tally.standardDeviation() : notANumber;
        // Half the 95% interval: quantile times deviation over the root of n. For n = 4 and
        // deviation 2 that is about 3.182 * 2 / 2 = 3.182. Below n = 2 it is NaN, and so are both
        // bounds.
        double halfWidth = studentQuantile(summary.n) * summary.deviation / std::sqrt(static_cast<double>(summary.n));
        summary.lowerBound = summary.mean - halfWidth;
        summary.upperBound = summary.mean + halfWidth;
        summary.min = tally.min();
        summary.max = tally.max();
        table.push_back(summary);
    }
    return table;
}

std::string tableText(const std::vector<FigureSummary>& table, const std::vector<ParameterValue>& parameters)
{
    std::vector<std::string> names;
    // Starts at the length of the heading "figure", so that shorter names still line up under it.
    std::size_t nameWidth = 6;
    for (const auto& row : table) {
        // The width is measured on the escaped name, since that is what gets printed; names[r]
        // belongs to table[r] below.
        names.push_back(shownName(row.name));
        nameWidth = std::max(nameWidth, columnsOf(names.back()));
    }
    std::string text;
    if (!parameters.empty()) {
        text = "parameters:";
        for (const auto& parameter : parameters) {
            text.append(" ").append(shownName(parameter.name)).append("=");
            text.append(parameter.kind == ParameterKind::text ? detail::shownValue(parameter.kind, parameter.text)
                                                              : shownName(parameter.text));
        }
        text += "\n";
    }
    appendLeft(text, "figure", nameWidth);
    appendRight(text, "n", 8);
    // These headings, their order and the widths 8 and 12 must match the loop over the rows below.
    for (const char* heading : {"mean", "sd", "ci95 low", "ci95 high", "min", "max"})
        appendRight(text, heading, 12);
    text += "\n";
    for (std::size_t r = 0; r < table.size(); ++r) {
        const FigureSummary& row = table[r];
        appendLeft(text, names[r], nameWidth);
        appendRight(text, std::to_string(row.n), 8);
        for (double value : {row.mean, row.deviation, row.lowerBound, row.upperBound, row.min, row.max})
            appendRight(text, detail::fixedNumber(value, 4), 12);
        text += "\n";
    }
    return text;
}

std::string tableCsv(const std::vector<FigureSummary>& table, const std::vector<ParameterValue>& parameters)
{
    std::string text = "figure,n,mean,sd,ci95_low,ci95_high,min,max";
    // The parameters are the same for the whole table, so their fields are built once and repeated
    // on each row: a=1 and b=2 add ",a,b" to the header and ",1,2" to each line.
    std::string values;
    for (const auto& parameter : parameters) {
        text.append(",").append(detail::csvField(parameter.name));
        values.append(",").append(detail::csvField(parameter.text));
    }
    text += "\n";
    for (const auto& row : table) {
        text += detail::csvField(row.name) + "," + std::to_string(row.n);
        for (double value : {row.mean, row.deviation, row.lowerBound, row.upperBound, row.min, row.max})
            text.append(",").append(detail::exactNumber(value));
        text += values;
        text += "\n";
    }
    return text;
}

std::string tableJson(const std::vector<FigureSummary>& table, const ReplicationRows& rows)
{
    // Made an array explicitly, so that an empty table gives [] and not null.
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
    nlohmann::json document = {
        {"replications", rows.replications}, {"base_seed", rows.baseSeed}, {"figures", figures}};
    if (!rows.parameters.empty()) {
        // Keyed by name, so a later parameter of the same name replaces an earlier one; the
        // figures, being an array, keep their order and duplicates.
        nlohmann::json parameters = nlohmann::json::object();
        for (const auto& parameter : rows.parameters)
            parameters[parameter.name] = jsonValue(parameter);
        document["parameters"] = parameters;
    }
    // A name that is not valid UTF-8 has each bad byte replaced by U+FFFD:
    // JSON text is UTF-8.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace sim
