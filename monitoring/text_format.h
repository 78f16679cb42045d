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

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0
// when the bytes there are not one (a stray continuation byte, a sequence
// cut short, an overlong form, a surrogate or a code point beyond U+10FFFF).
inline std::size_t utf8SequenceLength(std::string_view text)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    if (text.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (at(i) < 0x80 || at(i) > 0xbf)
            return 0;
    return length;
}

// A JSON string: quotes and backslashes escaped, control characters as
// \u00XX; UTF-8 as it is. JSON text is UTF-8, so a byte that is not part of
// well-formed UTF-8 is replaced by U+FFFD, as the result tables do.
inline std::string jsonString(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string quoted = "\"";
    while (!text.empty()) {
        const char c = text.front();
        const auto byte = static_cast<unsigned char>(c);
        std::size_t length = 1;
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            quoted += "\\u00";
            quoted += hex[byte >> 4];
            quoted += hex[byte & 0xf];
        } else if (byte < 0x80) {
            quoted += c;
        } else if ((length = utf8SequenceLength(text)) > 0) {
            quoted.append(text.substr(0, length));
        } else {
            quoted += "\xef\xbf\xbd";
            length = 1;
        }
        text.remove_prefix(length);
    }
    quoted += '"';
    return quoted;
}

} // namespace sim::detail
