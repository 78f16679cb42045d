#pragma once

#include <simulation/config.h>

#include <string>

namespace sim {

// A time as event notices show it: 10 significant digits, rounded half away
// from zero, trailing zeros removed but the decimal point kept.
//   - fixed notation for 0 and magnitudes from 0.1 up to (not including) 10^10,
//     a value with 10 digits before the point having no point at all:
//     0 -> "0.", 0.5 -> "0.5", 12.5 -> "12.5", 1234567890 -> "1234567890";
//   - exponent notation otherwise, with a signed three-digit exponent:
//     0.05 -> "5.e-002", 1e12 -> "1.e+012".
// The notation follows the rounded value, so 9999999999.9 -> "1.e+010".
// Values that are not numbers read "nan", infinities "inf" and "-inf".
std::string timeText(double value);

} // namespace sim
