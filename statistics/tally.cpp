#include <simulation/tally.h>

#include <cmath>
#include <limits>

namespace sim {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

void Tally::add(double x)
{
    ++count_;
    if (count_ == 1) {
        mean_ = x;
        squaredDeviations_ = 0;
        min_ = x;
        max_ = x;
        return;
    }
    double delta = x - mean_;
    mean_ += delta / static_cast<double>(count_);
    squaredDeviations_ += delta * (x - mean_);
    if (x < min_)
        min_ = x;
    if (x > max_)
        max_ = x;
}

void Tally::reset()
{
    *this = Tally{};
}

double Tally::mean() const
{
    return count_ == 0 ? notANumber : mean_;
}

double Tally::variance() const
{
    if (count_ == 0)
        return notANumber;
    if (count_ == 1)
        return std::isnan(mean_) ? notANumber : 0;
    return squaredDeviations_ / static_cast<double>(count_ - 1);
}

double Tally::standardDeviation() const
{
    return std::sqrt(variance());
}

double Tally::min() const
{
    return count_ == 0 ? notANumber : min_;
}

double Tally::max() const
{
    return count_ == 0 ? notANumber : max_;
}

} // namespace sim
