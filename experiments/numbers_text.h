#pragma once

// Numbers as the result tables and rows files write them, the same whatever
// the program's locale.

#include <charconv>
#include <string>

namespace sim::detail {

// 17 significant digits, as printf's %.17g: reads back as the same double.
// Not-a-number and the infinities are "nan", "-nan", "inf" and "-inf".
inline std::string exactNumber(double value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

// `decimals` digits after the point, as printf's %.Nf, however long the
// integer part (1e308 has 309 digits).
inline std::string fixedNumber(double value, int decimals)
{
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

} // namespace sim::detail
