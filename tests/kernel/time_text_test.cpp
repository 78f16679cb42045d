// The time text of event notices: ten significant digits, half away from zero.

#include <simulation/time_text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sim {
namespace {

struct TimeTextCase {
    double value;
    const char* text;
    friend void PrintTo(const TimeTextCase& c, std::ostream* out) { *out << c.text; }
};

class TimeText : public ::testing::TestWithParam<TimeTextCase> {};

TEST_P(TimeText, IsWrittenExactly)
{
    EXPECT_EQ(timeText(GetParam().value), GetParam().text) << "value " << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Table, TimeText,
    ::testing::Values(
        // The reference table.
        TimeTextCase{0, "0."}, TimeTextCase{0.5, "0.5"}, TimeTextCase{1.0 / 3.0, "0.3333333333"},
        TimeTextCase{5, "5."}, TimeTextCase{12.5, "12.5"}, TimeTextCase{10080, "10080."},
        TimeTextCase{10080.000001, "10080."}, TimeTextCase{1234567890, "1234567890"},
        TimeTextCase{0.05, "5.e-002"}, TimeTextCase{1e12, "1.e+012"},
        // Rounding to ten digits, and exact halves going away from zero.
        TimeTextCase{2.0 / 3.0, "0.6666666667"}, TimeTextCase{123456.7890123, "123456.789"},
        TimeTextCase{1234567890.5, "1234567891"}, TimeTextCase{-1234567890.5, "-1234567891"},
        TimeTextCase{1234567889.5, "1234567890"}, TimeTextCase{3.0517578125e-05, "3.051757813e-005"},
        TimeTextCase{123456789.25, "123456789.3"}, TimeTextCase{123456789.75, "123456789.8"},
        // Rounding that carries into another notation or magnitude.
        TimeTextCase{99.99999999999, "100."}, TimeTextCase{9999999999.5, "1.e+010"},
        TimeTextCase{0.09999999999999, "0.1"}, TimeTextCase{0.0999999999, "9.99999999e-002"}, TimeTextCase{0.09999999999, "9.999999999e-002"},
        // Both ends of fixed notation, and exponents far out.
        TimeTextCase{0.1, "0.1"}, TimeTextCase{9999999999, "9999999999"}, TimeTextCase{1e10, "1.e+010"},
        TimeTextCase{2.5e-7, "2.5e-007"}, TimeTextCase{1e-300, "1.e-300"}, TimeTextCase{1.5e300, "1.5e+300"},
        TimeTextCase{std::numeric_limits<double>::denorm_min(), "4.940656458e-324"},
        // Signs.
        TimeTextCase{-12.5, "-12.5"}, TimeTextCase{-0.05, "-5.e-002"}, TimeTextCase{-0.0, "0."},
        // Values that are not ordinary times.
        TimeTextCase{std::numeric_limits<double>::infinity(), "inf"},
        TimeTextCase{-std::numeric_limits<double>::infinity(), "-inf"},
        TimeTextCase{std::numeric_limits<double>::quiet_NaN(), "nan"}));

} // namespace
} // namespace sim
