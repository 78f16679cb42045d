/*
 * Turns sets of replication results into text and back, and joins the sets of several slices into
 * one. The text holds a line with the replication count and base seed, one line for each
 * parameter, then a CSV table with a column for each figure. Reading goes through these stages in
 * that order, and each hands its position and line number to the next, so that an error names the
 * line in the whole file. Merging takes the first part as the reference for the experiment, and
 * gives a result only if every replication is present exactly once; otherwise it throws a
 * RowsError.
 */
#include <simulation/replication_rows.h>

#include "csv.h"
#include "numbers_text.h"
#include "parameters_access.h"
#include "quoted_text.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace sim {

namespace {

constexpr std::string_view headerStart = "# replications ";
constexpr std::string_view parameterStart = "# parameter ";
// The most ranges a refusal lists; the rest are counted.
constexpr std::size_t listedRanges = 20;

// Being noreturn, it lets the parsing code below go on after a failed check without a return or an
// else. A message reads "a.csv:3: an empty line".
[[noreturn]] void malformed(const std::string& source, long long line, const std::string& what)
{
    throw RowsError(source + ":" + std::to_string(line) + ": " + what);
}

// A whole field as an integer of type T: digits only (and a leading minus for
// a signed type), nothing before or after.
template <typename T>
bool readInteger(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and takes no plus sign, and reports a value too large for T as an
    // error. It stops at the first character that does not fit, so "12x" gives 12 with stop before
    // the end, which the next line refuses.
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end && !text.empty();
}

// A whole field as a double, as the writer writes them: a decimal number,
// "inf", "-inf", "nan" or "-nan"; nothing before or after it.
bool readNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // A decimal number beyond the doubles' range is out of range for
    // from_chars; the writer never writes one.
    return error == std::errc{} && stop == end && !text.empty();
}

using Range = std::pair<long long, long long>;

// "3, 10-12": ranges of consecutive numbers; past `listedRanges`, a count of
// the others.
std::string rangesText(const std::vector<Range>& ranges)
{
    std::string text;
    long long others = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const Range& range = ranges[i];
        if (i >= listedRanges) {
            // Counts replications, not ranges: 10-12 adds 12 - 10 + 1 = 3.
            others += range.second - range.first + 1;
            continue;
        }
        if (!text.empty())
            text += ", ";
        text += std::to_string(range.first);
        if (range.second > range.first)
            text.append("-").append(std::to_string(range.second));
    }
    // With 22 ranges of which the last two are 50-54 and 60, the loop has counted 5 + 1 = 6, and
    // the text ends in " and 6 more in 2 more ranges".
    if (ranges.size() > listedRanges)
        text += " and " + std::to_string(others) + " more in " + std::to_string(ranges.size() - listedRanges) +
                " more ranges";
    return text;
}

// Sorted numbers, each once, as ranges of consecutive ones.
std::vector<Range> rangesOf(const std::vector<long long>& numbers)
{
    std::vector<Range> ranges;
    for (long long number : numbers) {
        // The numbers 3, 10, 11, 12 become 3-3 and 10-12. A repeated number would not extend its
        // range but open a second one, which is why the caller removes repeats first.
        if (!ranges.empty() && ranges.back().second + 1 == number)
            ranges.back().second = number;
        else
            ranges.emplace_back(number, number);
    }
    return ranges;
}

std::string sourceName(const std::vector<std::string>& sources, std::size_t part)
{
    // The index counts from 0 and the label from 1, so index 2 without a name of its own is "part
    // 3". The list of sources may be shorter than the list of parts.
    return part < sources.size() ? sources[part] : "part " + std::to_string(part + 1);
}

// "servers=3", "servers=3 (a real)" when `withKind`, or "no servers".
std::string parameterText(const ParameterValue* parameter, const std::string& name, bool withKind)
{
    if (parameter == nullptr)
        return "no " + name;
    std::string text = name + "=" + detail::shownValue(parameter->kind, parameter->text);
    if (withKind)
        text += std::string(" (") + parameterKindName(parameter->kind) + ")";
    return text;
}

// The first parameter in which two sets differ: "servers=4 where A has
// servers=3".
std::string parameterDifference(const std::vector<ParameterValue>& part, const std::vector<ParameterValue>& first,
                                const std::string& firstName)
{
    // The reference's names come first, so the difference reported is the earliest in its order;
    // names that only the other set has are reached last. A name in both sets is listed twice,
    // which is harmless: if it matched the first time, it matches again.
    std::vector<std::string> names;
    names.reserve(first.size() + part.size());
    for (const auto& parameter : first)
        names.push_back(parameter.name);
    for (const auto& parameter : part)
        names.push_back(parameter.name);
    // By name, so that sets of very many parameters cost time in proportion.
    std::unordered_map<std::string_view, const ParameterValue*> inPart;
    // Both maps hold views and pointers into the two argument vectors, so neither vector may
    // change while they are in use.
    std::unordered_map<std::string_view, const ParameterValue*> inFirst;
    for (const auto& parameter : part)
        inPart.emplace(parameter.name, &parameter);
    for (const auto& parameter : first)
        inFirst.emplace(parameter.name, &parameter);
    auto named = [](const auto& map, const std::string& name) -> const ParameterValue* {
        auto found = map.find(name);
        return found == map.end() ? nullptr : found->second;
    };
    for (const auto& name : names) {
        const ParameterValue* here = named(inPart, name);
        const ParameterValue* there = named(inFirst, name);
        if (here != nullptr && there != nullptr && *here == *there)
            continue;
        // The kinds are shown only when they differ. Without them an integer 3 against a real 3
        // could read "servers=3 where A has servers=3".
        bool kinds = here != nullptr && there != nullptr && here->kind != there->kind;
        return parameterText(here, name, kinds) + " where " + firstName + " has " + parameterText(there, name, kinds);
    }
    // Reached when no name tells the sets apart. The caller has already found the vectors unequal,
    // and vectors compare position by position.
    return "the same values in another order";
}

// Reads the parameter lines that follow the first line, "# parameter NAME
// KIND VALUE", from `at` on; answers the number of the line after them.
long long readParameterLines(std::string_view all, std::size_t& at, const std::string& source,
                             std::vector<ParameterValue>& parameters)
{
    long long line = 2;
    // The names seen: a file of very many parameter lines costs time in
    // proportion to them.
    std::unordered_set<std::string> names;
    // `at` may equal the length of the text, where substr gives an empty view and the loop ends;
    // beyond that length substr would throw.
    while (all.substr(at, parameterStart.size()) == parameterStart) {
        std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos)
            malformed(source, line, "the line has no line end (the file was cut short)");
        std::string_view text = all.substr(at + parameterStart.size(), end - at - parameterStart.size());
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        // Only the first two spaces separate fields, so a value keeps its own: "greeting text
        // hello world" gives the name greeting, the kind text and the value "hello world". Without
        // any space the whole line is the name and the kind is empty, which the check below
        // refuses.
        std::size_t space = text.find(' ');
        std::string_view name = text.substr(0, space);
        std::string_view rest = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        std::size_t kindEnd = rest.find(' ');
        std::string_view kindName = rest.substr(0, kindEnd);
        // An empty text may have lost the space before it.
        std::string_view value = kindEnd == std::string_view::npos ? std::string_view{} : rest.substr(kindEnd + 1);
        ParameterKind kind = ParameterKind::text;
        if (!detail::isParameterName(name) || !detail::parameterKindNamed(kindName, kind))
            malformed(source, line, "a parameter line must be \"# parameter NAME KIND VALUE\", NAME letters, digits, - "
                                    "and _, KIND integer, real, text, flag or choice");
        std::string written;
        std::string problem = detail::kindProblem(kind, value, written);
        if (!problem.empty())
            malformed(source, line, "parameter " + std::string(name) + ": " + problem);
        if (!names.insert(std::string(name)).second)
            malformed(source, line, "parameter " + std::string(name) + " is given twice");
        // Stores the form that kindProblem gave back, not the characters of the file; mergeRows
        // later compares these stored values.
        parameters.push_back({std::string(name), kind, written});
        at = end + 1;
        ++line;
    }
    // With two parameter lines this is 4, the line where the column names are expected, and `at`
    // is the offset of its first character.
    return line;
}

} // namespace

std::string rowsCsv(const ReplicationRows& rows)
{
    std::string text = std::string(headerStart) + std::to_string(rows.replications) + " base_seed " +
                       std::to_string(rows.baseSeed) + "\n";
    for (const auto& parameter : rows.parameters) {
        std::string written;
        std::string problem = detail::kindProblem(parameter.kind, parameter.text, written);
        // A bad parameter here is the calling code's mistake, not a bad file, so it is an
        // invalid_argument and not a RowsError. Writing it anyway would produce a line that
        // readParameterLines refuses.
        if (!detail::isParameterName(parameter.name) || !problem.empty())
            throw std::invalid_argument("rowsCsv: parameter \"" + parameter.name + "\" is not a parameter's name " +
                                        "with a value of its kind" + (problem.empty() ? "" : ": " + problem));
        text.append(parameterStart).append(parameter.name).append(" ").append(parameterKindName(parameter.kind));
        text.append(" ").append(parameter.text).append("\n");
    }
    text += "replication,seed";
    for (const auto& name : rows.names) {
        text += ',';
        text += detail::csvField(name);
    }
    text += "\n";
    // Each row needs as many values as there are names, because parseRowsCsv refuses a row whose
    // width differs from that of the column line.
    for (const auto& row : rows.rows) {
        text += std::to_string(row.replication) + "," + std::to_string(row.seed);
        for (double value : row.values) {
            text += ",";
            text += detail::exactNumber(value);
        }
        text += "\n";
    }
    return text;
}

ReplicationRows parseRowsCsv(const std::string& text, const std::string& source)
{
    ReplicationRows rows;
    std::string_view all = text;
    // A byte order mark, as some editors put before UTF-8 text, is not part
    // of the first line.
    constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";
    if (all.substr(0, byteOrderMark.size()) == byteOrderMark)
        all.remove_prefix(byteOrderMark.size());
    std::size_t headerEnd = all.find('\n');
    // This comes before the check for a line end, so some other text without a newline is reported
    // as not being a rows file rather than as one cut short.
    if (all.substr(0, headerStart.size()) != headerStart)
        malformed(source, 1, "not a rows file (its first line must start with \"# replications\")");
    if (headerEnd == std::string_view::npos)
        malformed(source, 1, "the first line has no line end (the file was cut short)");
    {
        std::string_view header = all.substr(headerStart.size(), headerEnd - headerStart.size());
        if (!header.empty() && header.back() == '\r')
            header.remove_suffix(1);
        // "R base_seed S", single spaces, nothing else.
        std::size_t space = header.find(' ');
        std::string total(header.substr(0, space));
        // The rest keeps its leading space because the key begins with one. For "100 base_seed 7"
        // the total is "100", the rest is " base_seed 7" and the seed is "7"; a second space
        // before base_seed makes the key comparison fail.
        std::string_view rest = space == std::string_view::npos ? std::string_view{} : header.substr(space);
        constexpr std::string_view key = " base_seed ";
        // The min keeps substr from throwing when the rest is shorter than the key. The seed is
        // then empty and the line is refused below.
        std::string seed(rest.substr(std::min(rest.size(), key.size())));
        if (!readInteger(total, rows.replications) || rows.replications < 1 || rest.substr(0, key.size()) != key ||
            !readInteger(seed, rows.baseSeed))
            malformed(source, 1, "the first line must be \"# replications R base_seed S\"");
    }

    std::size_t at = headerEnd + 1;
    // Moves `at` past the parameter lines. The CSV reader gets the line number along with the
    // remaining text, so that its record lines count from the start of the file.
    long long columnsLine = readParameterLines(all, at, source, rows.parameters);
    detail::CsvReader reader(all.substr(at), columnsLine);
    std::vector<std::string> fields;
    try {
        if (!reader.next(fields))
            malformed(source, columnsLine, "the column names are missing");
        if (fields.size() < 2 || fields[0] != "replication" || fields[1] != "seed")
            malformed(source, reader.recordLine(), "the columns must start with replication,seed");
        // The column line fixes the width for every row. It has at least two fields here, so the
        // names can start at the third and `columns - 2` cannot wrap around.
        const std::size_t columns = fields.size();
        rows.names.assign(fields.begin() + 2, fields.end());

        while (reader.next(fields)) {
            long long line = reader.recordLine();
            // The width check would refuse an empty line too, since at least two columns are
            // required, but this gives a clearer message than a field count.
            if (fields.size() == 1 && fields[0].empty())
                malformed(source, line, "an empty line");
            if (fields.size() != columns)
                malformed(source, line,
                          std::to_string(fields.size()) + " fields, expected " + std::to_string(columns));
            ReplicationRow row;
            // The count was checked to be 1 or more, so the range named in the message is not
            // empty. Repeated, absent or unordered numbers pass here, since one file may hold just
            // a slice; mergeRows looks for gaps and repeats.
            if (!readInteger(fields[0], row.replication) || row.replication < 0 ||
                row.replication >= rows.replications)
                malformed(source, line, "replication " + detail::quoted(fields[0]) + " is not one of 0 to " +
                                            std::to_string(rows.replications - 1));
            if (!readInteger(fields[1], row.seed))
                malformed(source, line, "seed " + detail::quoted(fields[1]) + " is not a whole number");
            row.values.reserve(columns - 2);
            for (std::size_t f = 2; f < columns; ++f) {
                double value = 0;
                if (!readNumber(fields[f], value))
                    malformed(source, line, detail::quoted(fields[f]) + " is not a number");
                row.values.push_back(value);
            }
            rows.rows.push_back(std::move(row));
        }
    } catch (const detail::CsvError& error) {
        // Gives the CSV reader's own errors the same source and line form as the other refusals.
        malformed(source, error.line(), error.what());
    }
    // A file with column names but no rows is accepted, as an empty slice produces one.
    return rows;
}

ReplicationRows mergeRows(const std::vector<ReplicationRows>& parts, const std::vector<std::string>& sources)
{
    if (parts.empty())
        throw RowsError("no rows to merge");
    ReplicationRows merged;
    merged.replications = parts.front().replications;
    merged.baseSeed = parts.front().baseSeed;
    merged.parameters = parts.front().parameters;
    // An empty slice (more slices than replications) knows no figure names.
    std::size_t named = parts.size();
    // The names come from the first part that has rows. If none has, `named` stays at
    // parts.size(), but the check that uses it applies only to a part with rows.
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (!parts[p].rows.empty()) {
            merged.names = parts[p].names;
            named = p;
            break;
        }
    }
    // Ordered by replication number, which both the search for gaps and the final order of the
    // rows rely on. It points into `parts`, so the rows are not copied until all checks have
    // passed.
    std::map<long long, const ReplicationRow*> byNumber;
    std::vector<long long> duplicates;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const ReplicationRows& part = parts[p];
        if (part.replications != merged.replications || part.baseSeed != merged.baseSeed)
            throw RowsError(sourceName(sources, p) + " comes from another experiment (replications " +
                            std::to_string(part.replications) + " base_seed " + std::to_string(part.baseSeed) +
                            ") than " + sourceName(sources, 0) + " (replications " +
                            std::to_string(merged.replications) + " base_seed " + std::to_string(merged.baseSeed) +
                            ")");
        // The order of the parameters counts as well: the same values listed in another order are
        // refused.
        if (part.parameters != merged.parameters)
            throw RowsError(sourceName(sources, p) + " was made with other parameter values than " +
                            sourceName(sources, 0) + ": " +
                            parameterDifference(part.parameters, merged.parameters, sourceName(sources, 0)));
        if (!part.rows.empty() && part.names != merged.names)
            throw RowsError(sourceName(sources, p) + " has other figures than " + sourceName(sources, named));
        for (const auto& row : part.rows) {
            // Repeated here because the parts need not come from parseRowsCsv. The gap search
            // below relies on it: a number at or above the count would be taken for a valid entry.
            if (row.replication < 0 || row.replication >= merged.replications)
                throw RowsError(sourceName(sources, p) + ": replication " + std::to_string(row.replication) +
                                " is not one of 0 to " + std::to_string(merged.replications - 1));
            if (row.values.size() != merged.names.size())
                throw RowsError(sourceName(sources, p) + ": replication " + std::to_string(row.replication) +
                                " has " + std::to_string(row.values.size()) + " values for " +
                                std::to_string(merged.names.size()) + " figures");
            // The first row with a number stays in the map, and each further one adds the number
            // to the list again, so three copies leave two entries.
            if (!byNumber.emplace(row.replication, &row).second)
                duplicates.push_back(row.replication);
        }
    }
    // The gaps between the numbers present: as much work and memory as there
    // are rows, however many replications the experiment claims.
    std::vector<Range> missing;
    // The lowest number not yet accounted for. With 10 replications and 0, 1, 4, 5 present,
    // reaching 4 while 2 is expected gives the gap 2-3, and ending with 6 expected gives 6-9 after
    // the loop.
    long long expected = 0;
    for (const auto& entry : byNumber) {
        if (entry.first > expected)
            missing.emplace_back(expected, entry.first - 1);
        expected = entry.first + 1;
    }
    if (expected < merged.replications)
        missing.emplace_back(expected, merged.replications - 1);
    std::sort(duplicates.begin(), duplicates.end());
    // unique removes only neighbouring repeats, hence the sort before it.
    duplicates.erase(std::unique(duplicates.begin(), duplicates.end()), duplicates.end());
    std::string problems;
    if (!missing.empty())
        problems += "missing replications: " + rangesText(missing);
    if (!duplicates.empty())
        problems += std::string(problems.empty() ? "" : "; ") +
                    "duplicate replications: " + rangesText(rangesOf(duplicates));
    // Gaps and repeats go into one message, so a single attempt shows everything that keeps the
    // parts from fitting together.
    if (!problems.empty())
        throw RowsError(problems);
    // From here on the map holds each number from 0 to replications - 1 once, so the rows come out
    // in ascending order whatever the order of the parts.
    merged.rows.reserve(byNumber.size());
    for (const auto& entry : byNumber)
        merged.rows.push_back(*entry.second);
    return merged;
}

} // namespace sim
