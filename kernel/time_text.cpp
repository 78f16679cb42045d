#include <simulation/time_text.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

constexpr int significantDigits = 10;

// A magnitude rounded to ten significant digits: digits[0] before the point,
// value = d.ddddddddd x 10^exponent.
struct RoundedDigits {
    char digits[significantDigits];
    int exponent;
};

// The digits of a positive, finite value in exponent notation with `precision`
// digits after the point, correctly rounded to nearest. Answers the number of
// characters written.
int scientificDigits(double value, int precision, char* text, int size)
{
    auto result = std::to_chars(text, text + size, value, std::chars_format::scientific, precision);
    return static_cast<int>(result.ptr - text);
}

// Whether the digits after the first ten make the value round away from zero:
// they must be at least half a unit of the tenth digit, exactly half included.
// A print with twenty digits decides this unless its tail reads exactly
// 5000000000 or 4999999999, where its own rounding may hide which side of half
// the value lies; then the exact expansion (at most 767 digits) decides.
bool roundsUp(double magnitude, const char* mantissa)
{
    const char* tail = mantissa + significantDigits;
    bool allZeros = true;
    bool allNines = true;
    for (int i = 1; i < significantDigits; ++i) {
        allZeros = allZeros && tail[i] == '0';
        allNines = allNines && tail[i] == '9';
    }
    bool ambiguous = (tail[0] == '5' && allZeros) || (tail[0] == '4' && allNines);
    if (!ambiguous)
        return tail[0] >= '5';

    char exact[800 + 16];
    scientificDigits(magnitude, 800, exact, sizeof exact);
    // "d.ddd...": the eleventh significant digit stands after the point, at
    // index 11.
    return exact[significantDigits + 1] >= '5';
}

RoundedDigits roundToTenDigits(double magnitude)
{
    // 1 digit, the point and 19 digits: twenty significant digits.
    char text[64];
    int length = scientificDigits(magnitude, 2 * significantDigits - 1, text, sizeof text);
    char mantissa[2 * significantDigits];
    int count = 0;
    int position = 0;
    for (; position < length && text[position] != 'e'; ++position) {
        if (text[position] != '.')
            mantissa[count++] = text[position];
    }
    RoundedDigits rounded{};
    // After the 'e': a sign and the exponent's digits.
    const char* exponentText = text + position + 1;
    if (*exponentText == '+')
        ++exponentText;
    std::from_chars(exponentText, text + length, rounded.exponent);
    for (int i = 0; i < significantDigits; ++i)
        rounded.digits[i] = mantissa[i];

    if (roundsUp(magnitude, mantissa)) {
        int i = significantDigits - 1;
        while (i >= 0 && rounded.digits[i] == '9')
            rounded.digits[i--] = '0';
        if (i >= 0) {
            ++rounded.digits[i];
        } else {
            // 9.999999999|5 becomes 1.000000000 with the next exponent.
            rounded.digits[0] = '1';
            ++rounded.exponent;
        }
    }
    return rounded;
}

// Trailing zeros after the decimal point go; the point itself stays.
void removeTrailingZeros(std::string& text)
{
    if (text.find('.') == std::string::npos)
        return;
    while (text.back() == '0')
        text.pop_back();
}

} // namespace

std::string timeText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    if (value == 0)
        return "0.";

    RoundedDigits rounded = roundToTenDigits(std::fabs(value));
    const std::string digits(rounded.digits, significantDigits);
    std::string text = value < 0 ? "-" : "";

    if (rounded.exponent >= -1 && rounded.exponent < significantDigits) {
        if (rounded.exponent == -1) {
            // From 0.1 to 1: a single 0 before the point and ten digits after it.
            text += "0.";
            text += digits;
        } else {
            // The exponent is at least 0 here, so before is a count of digits.
            auto before = static_cast<std::size_t>(rounded.exponent) + 1;
            text += digits.substr(0, before);
            if (before < digits.size()) {
                text += '.';
                text.append(digits, before);
            }
        }
        removeTrailingZeros(text);
        return text;
    }

    std::string mantissa = digits.substr(0, 1) + "." + digits.substr(1);
    removeTrailingZeros(mantissa);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "e%c%03d", rounded.exponent < 0 ? '-' : '+', std::abs(rounded.exponent));
    return text + mantissa + exponent;
}

} // namespace sim
