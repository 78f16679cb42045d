// Draws driven by tables of cumulative probabilities.

#include <simulation/drawing.h>

#include <algorithm>
#include <cstddef>
#include <limits>

namespace sim {

int cumulativeIndex(const double* table)
{
    double u = unitUpToOne();
    int i = 0;
    while (table[i] < u)
        ++i;
    return i;
}

int cumulativeIndex(std::span<const double> table)
{
    double u = unitUpToOne();
    if (table.empty())
        return 0;
    std::size_t i = 0;
    while (i + 1 < table.size() && table[i] < u)
        ++i;
    return static_cast<int>(i);
}

namespace {

// The interpolation between entry i - 1 and entry i, or the table's lower end
// when the walk stopped at entry 0 and there is no entry before it.
double interpolate(const double* cumulative, const double* values, std::size_t i, double u)
{
    if (i == 0)
        return values[0];
    double q = (u - cumulative[i - 1]) / (cumulative[i] - cumulative[i - 1]);
    return q * (values[i] - values[i - 1]) + values[i - 1];
}

} // namespace

double piecewiseLinear(const double* cumulative, const double* values)
{
    double u = unitUpToOne();
    std::size_t i = 0;
    while (cumulative[i] < u)
        ++i;
    return interpolate(cumulative, values, i, u);
}

double piecewiseLinear(std::span<const double> cumulative, std::span<const double> values)
{
    double u = unitUpToOne();
    std::size_t n = std::min(cumulative.size(), values.size());
    if (n == 0)
        return std::numeric_limits<double>::quiet_NaN();
    std::size_t i = 0;
    while (i < n && cumulative[i] < u)
        ++i;
    // Past every entry: interpolating against the last pair would land
    // beyond the last value, so the draw answers that value.
    if (i == n)
        return values[n - 1];
    return interpolate(cumulative.data(), values.data(), i, u);
}

int probabilityIndex(const double* probabilities, int first, int last)
{
    double u = unitUpToOne();
    if (last < first)
        return first;
    // The running sum is formed in the same order as a table of cumulative
    // sums would be, so it rounds the same; it is just never stored, which
    // lets the range have any length.
    int i = first;
    double sum = probabilities[first];
    while (sum < u && i < last) {
        ++i;
        sum = sum + probabilities[i];
    }
    return i;
}

int probabilityIndex(std::span<const double> probabilities)
{
    if (probabilities.empty()) {
        unitUpToOne(); // the one raw value every table draw takes
        return 0;
    }
    return probabilityIndex(probabilities.data(), 0, static_cast<int>(probabilities.size() - 1));
}

} // namespace sim
