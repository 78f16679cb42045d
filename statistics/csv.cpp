/*
 * Quotes single fields for writing and, for reading, walks a text character by character and hands
 * out one record per call of next(). The reader keeps its position and line number between calls.
 * A line feed inside quotes belongs to the field, so one record can span several lines.
 */
#include "csv.h"

namespace sim::detail {

std::string csvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string field = "\"";
    for (char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    field += '"';
    return field;
}

// The reader holds a view and not a copy, so the caller must keep the text alive while records are
// read.
CsvReader::CsvReader(std::string_view text, long long firstLine)
    : text_(text)
    , line_(firstLine)
    , recordLine_(firstLine)
{
}

bool CsvReader::next(std::vector<std::string>& fields)
{
    fields.clear();
    if (at_ >= text_.size())
        return false;
    recordLine_ = line_;
    std::string field;
    for (;;) {
        if (at_ < text_.size() && text_[at_] == '"') {
            // A quoted field: up to the quote that is not doubled.
            ++at_;
            for (;;) {
                // Reported at the line where the record starts, because the unclosed quote has
                // swallowed everything up to the end of the text.
                if (at_ >= text_.size())
                    throw CsvError(recordLine_, "a quoted field is not closed");
                char c = text_[at_++];
                if (c == '"') {
                    // A doubled quote stands for one quote in the value, so "a""b" reads as a"b; a
                    // single one closes the field.
                    if (at_ < text_.size() && text_[at_] == '"') {
                        field += '"';
                        ++at_;
                        continue;
                    }
                    break;
                }
                if (c == '\n')
                    ++line_;
                field += c;
            }
            if (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\n' && text_[at_] != '\r')
                throw CsvError(line_, "text after the closing quote of a field");
        } else {
            while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\n' && text_[at_] != '\r') {
                if (text_[at_] == '"')
                    throw CsvError(line_, "a double quote inside a field that does not start with one");
                field += text_[at_++];
            }
        }
        fields.push_back(std::move(field));
        field.clear();
        if (at_ >= text_.size())
            throw CsvError(recordLine_, "the last line has no line end (the file was cut short)");
        char c = text_[at_++];
        // A comma promises another field, even an empty one: "a," and a line feed give two fields,
        // the second empty.
        if (c == ',')
            continue;
        if (c == '\r') {
            if (at_ >= text_.size() || text_[at_] != '\n')
                throw CsvError(line_, "a carriage return that does not end a line");
            ++at_;
        }
        ++line_;
        return true;
    }
}

} // namespace sim::detail
