#pragma once

// The special values that the bad-input cases feed the library, named once
// for every test file (a test program's files are compiled together, in
// batches, so each name may be defined only once per program).

#include <limits>

namespace sim::testing {

inline constexpr double infinity = std::numeric_limits<double>::infinity();
inline constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace sim::testing
