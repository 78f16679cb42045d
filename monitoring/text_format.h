#pragma once

// The numbers and texts of what the monitoring writes, as CSV fields and
// JSON values.

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace sim::detail {

// The fewest digits that read back as the same double, whatever the locale;
// nan, inf and -inf for the numbers that are not finite.
inline std::string numberText(double value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The same as a JSON value: null for a number that is not finite.
inline std::string jsonNumber(double value)
{
    return std::isfinite(value) ? numberText(value) : std::string("null");
}

// A JSON string: quotes and backslashes escaped, control characters as
// \u00XX; every other byte as it is (UTF-8 passes through).
inline std::string jsonString(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            quoted += "\\u00";
            quoted += hex[byte >> 4];
            quoted += hex[byte & 0xf];
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

} // namespace sim::detail
