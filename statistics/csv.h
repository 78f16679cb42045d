#pragma once

// Comma-separated values as RFC 4180 has them, for the rows files and the
// result tables: a field that holds a comma, a double quote, a carriage
// return or a line feed is written between double quotes, with each double
// quote inside doubled; every other field is written as it is. Records end
// with a line feed; the reader takes CR LF as well.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim::detail {

// The field as it is written in a record.
std::string csvField(std::string_view text);

// A record that is not well formed; line() is its line in the text.
class CsvError : public std::runtime_error {
public:
    CsvError(long long line, const std::string& what)
        : std::runtime_error(what)
        , line_(line)
    {
    }
    long long line() const { return line_; }

private:
    long long line_;
};

// Reads the records of a text one at a time. A record is well formed when
// each quoted field is closed and followed by a comma or the record's end,
// no unquoted field holds a double quote or a lone carriage return, and the
// record ends with a line end: a text whose last record has none was cut
// short, and next() refuses it. An empty line is a record of one empty
// field.
class CsvReader {
public:
    // `firstLine` is the number of the text's first line in its file.
    explicit CsvReader(std::string_view text, long long firstLine = 1);

    // The next record's fields; false at the end of the text. Throws CsvError
    // for a record that is not well formed.
    bool next(std::vector<std::string>& fields);
    // The line on which the record last read starts.
    long long recordLine() const { return recordLine_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    long long line_;
    long long recordLine_;
};

} // namespace sim::detail
