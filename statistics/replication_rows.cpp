/*
 * Turns the rows of a slice into text, reads such text back, and joins several slices into one
 * complete set. Parsing checks each file by itself: its header, its columns, and the form of every
 * number. Merging then checks the slices against each other and demands that every replication
 * from 0 up to the total is there once. Each problem is thrown as a RowsError, so a caller gets a
 * usable result or none.
 */
#include <simulation/replication_rows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace sim {

namespace {

// Written by rowsCsv and demanded by parseRowsCsv, so a change here makes rows files written
// earlier unreadable.
const char* const headerStart = "# replications ";

std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ','))
        fields.push_back(field);
    // getline reports no field after a final comma, so the empty one is added here: "1,2," gives
    // three fields, the last empty. Without it, a row whose last value is missing would be told
    // the wrong field count.
    if (!line.empty() && line.back() == ',')
        fields.emplace_back();
    return fields;
}

[[noreturn]] void malformed(const std::string& source, int line, const std::string& what)
{
    throw RowsError(source + ":" + std::to_string(line) + ": " + what);
}

// Accepts decimal digits that fill the whole text and fit a long long. strtoll by itself would
// skip a leading space and take a sign, so the first character is tested beforehand. errno is
// cleared because strtoll sets it on overflow but does not reset it on success, and text left
// over, as in "12x", fails the test on end.
bool readWhole(const std::string& text, long long& value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// The same rules for a seed, which can use all 64 bits. The sign test matters more here: strtoull
// turns "-1" into 18446744073709551615 without reporting an error.
bool readUnsigned(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// errno is not looked at, since strtod may report a range error for tiny values that are still
// valid doubles. A text without any number leaves end at its start, so it is refused as well.
bool readNumber(const std::string& text, double& value)
{
    if (text.empty() || text[0] == ' ')
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0';
}

// "3, 10-12": the numbers as ranges of consecutive ones.
std::string rangesText(const std::vector<long long>& numbers)
{
    // Expects ascending numbers without repeats. For 3, 10, 11, 12 the first run is 3 alone; the
    // second starts at 10, j moves on to 12, and the text becomes "3, 10-12".
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        if (!text.empty())
            text += ", ";
        text += std::to_string(numbers[i]);
        if (j > i)
            text.append("-").append(std::to_string(numbers[j]));
        i = j + 1;
    }
    return text;
}

} // namespace

std::string rowsCsv(const ReplicationRows& rows)
{
    std::string text = headerStart + std::to_string(rows.replications) + " base_seed " +
                       std::to_string(rows.baseSeed) + "\nreplication,seed";
    for (const auto& name : rows.names)
        text += "," + name;
    text += "\n";
    // The longest text "%.17g" gives for a double is 24 characters, such as
    // -2.2250738585072014e-308, so 40 is enough.
    char number[40];
    for (const auto& row : rows.rows) {
        text += std::to_string(row.replication) + "," + std::to_string(row.seed);
        for (double value : row.values) {
            std::snprintf(number, sizeof number, "%.17g", value);
            text += ",";
            text += number;
        }
        text += "\n";
    }
    return text;
}

ReplicationRows parseRowsCsv(const std::string& text, const std::string& source)
{
    ReplicationRows rows;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;

    // Counts every line, blank ones too, so that error messages give the line's place in the file.
    // A carriage return before the line feed is dropped, which lets files with CR LF line ends
    // through.
    auto nextLine = [&] {
        if (!std::getline(in, line))
            return false;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    };

    if (!nextLine() || line.rfind(headerStart, 0) != 0)
        malformed(source, 1, "not a rows file (its first line must start with \"# replications\")");
    {
        std::istringstream header(line.substr(std::string(headerStart).size()));
        std::string total, key, seed, rest;
        // A word that is missing leaves its string empty, which the checks below refuse. Reading
        // one more word has to fail, so extra text after the seed is refused too.
        header >> total >> key >> seed;
        if (!readWhole(total, rows.replications) || rows.replications < 1 || key != "base_seed" ||
            !readUnsigned(seed, rows.baseSeed) || (header >> rest))
            malformed(source, lineNumber, "the first line must be \"# replications R base_seed S\"");
    }
    // The missing line was not counted, hence the 1 added.
    if (!nextLine())
        malformed(source, lineNumber + 1, "the column names are missing");
    std::vector<std::string> columns = splitFields(line);
    if (columns.size() < 2 || columns[0] != "replication" || columns[1] != "seed")
        malformed(source, lineNumber, "the columns must start with replication,seed");
    rows.names.assign(columns.begin() + 2, columns.end());

    while (nextLine()) {
        if (line.empty())
            continue;
        std::vector<std::string> fields = splitFields(line);
        // Equal counts guarantee that each row has exactly one value per figure name.
        if (fields.size() != columns.size())
            malformed(source, lineNumber,
                      std::to_string(fields.size()) + " fields, expected " + std::to_string(columns.size()));
        ReplicationRow row;
        // readWhole has already refused negative numbers, so the upper bound is the only one left
        // to test.
        if (!readWhole(fields[0], row.replication) || row.replication >= rows.replications)
            malformed(source, lineNumber, "replication \"" + fields[0] + "\" is not one of 0 to " +
                                              std::to_string(rows.replications - 1));
        if (!readUnsigned(fields[1], row.seed))
            malformed(source, lineNumber, "seed \"" + fields[1] + "\" is not a whole number");
        for (std::size_t f = 2; f < fields.size(); ++f) {
            double value = 0;
            if (!readNumber(fields[f], value))
                malformed(source, lineNumber, "\"" + fields[f] + "\" is not a number");
            row.values.push_back(value);
        }
        rows.rows.push_back(std::move(row));
    }
    return rows;
}

ReplicationRows mergeRows(const std::vector<ReplicationRows>& parts)
{
    if (parts.empty())
        throw RowsError("no rows to merge");
    ReplicationRows merged;
    merged.replications = parts.front().replications;
    merged.baseSeed = parts.front().baseSeed;
    // An empty slice (more slices than replications) knows no figure names.
    for (const auto& part : parts) {
        if (!part.rows.empty()) {
            merged.names = part.names;
            break;
        }
    }
    // Ordered by replication number, which later gives the merged rows their order whatever the
    // order of the parts. The pointers refer to rows inside parts, which outlives the map.
    std::map<long long, const ReplicationRow*> byNumber;
    std::vector<long long> duplicates;
    for (const auto& part : parts) {
        if (part.replications != merged.replications || part.baseSeed != merged.baseSeed)
            throw RowsError("the files come from different experiments (replications " +
                            std::to_string(part.replications) + " base_seed " + std::to_string(part.baseSeed) +
                            " against replications " + std::to_string(merged.replications) + " base_seed " +
                            std::to_string(merged.baseSeed) + ")");
        if (!part.rows.empty() && part.names != merged.names)
            throw RowsError("the files have different figures");
        for (const auto& row : part.rows) {
            // emplace keeps the row that came first and reports the later one, so a replication
            // found three times is listed twice here until the list is reduced below.
            if (!byNumber.emplace(row.replication, &row).second)
                duplicates.push_back(row.replication);
        }
    }
    std::vector<long long> missing;
    for (long long r = 0; r < merged.replications; ++r) {
        if (byNumber.find(r) == byNumber.end())
            missing.push_back(r);
    }
    std::sort(duplicates.begin(), duplicates.end());
    duplicates.erase(std::unique(duplicates.begin(), duplicates.end()), duplicates.end());
    // Missing and duplicate replications are gathered into one message, so both can be put right
    // before the next merge.
    std::string problems;
    if (!missing.empty())
        problems += "missing replications: " + rangesText(missing);
    if (!duplicates.empty())
        problems += std::string(problems.empty() ? "" : "; ") + "duplicate replications: " + rangesText(duplicates);
    if (!problems.empty())
        throw RowsError(problems);
    for (const auto& entry : byNumber)
        merged.rows.push_back(*entry.second);
    return merged;
}

} // namespace sim
