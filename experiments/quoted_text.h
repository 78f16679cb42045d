#pragma once

// How messages quote a text they did not make (a value, a field of a rows
// file, a figure's name): on one line and of bounded length, whatever the text
// holds.

#include <cstddef>
#include <string>
#include <string_view>

namespace sim::detail {

// The most characters of a text that a message quotes.
constexpr std::size_t quotedLength = 60;

// A text between double quotes, on one line: its double quotes and
// backslashes escaped with a backslash, control characters as \xNN; cut
// short after `length` characters, with "..." for the rest.
inline std::string quoted(std::string_view text, std::size_t length = quotedLength)
{
    static const char digits[] = "0123456789abcdef";
    std::string shown = "\"";
    std::size_t count = 0;
    for (char c : text) {
        if (++count > length) {
            shown += "...";
            break;
        }
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        } else {
            shown += c;
        }
    }
    return shown + "\"";
}

} // namespace sim::detail
