#include <simulation/tally.h>

#include <cmath>
#include <limits>

namespace sim {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The scale of the squared deviations once they have passed what a double
// holds: deviations are multiplied by 2^-600 before they are squared, so that
// a square of two deviations of up to 2^1024 is at most 2^848 and a sum of
// 2^63 of them stays far below the largest double. What the scaling loses
// (squares below 2^-1074 * 2^1200) is beyond the last digit of a sum that
// passed 2^1024.
constexpr int largeScale = 600;

} // namespace

void Tally::add(double x)
{
    ++count_;
    if (std::isnan(x)) {
        ++notANumber_;
        return;
    }
    bool firstNumber = finite_ + positiveInfinite_ + negativeInfinite_ == 0;
    if (firstNumber || x < min_)
        min_ = x;
    if (firstNumber || x > max_)
        max_ = x;
    if (std::isinf(x))
        ++(x > 0 ? positiveInfinite_ : negativeInfinite_);
    else
        addFinite(x);
}

void Tally::addFinite(double x)
{
    ++finite_;
    if (finite_ == 1) {
        mean_ = x;
        squaredDeviations_ = 0;
        scale_ = 0;
        return;
    }
    double n = static_cast<double>(finite_);
    double delta = x - mean_;
    double oldMean = mean_;
    if (std::isfinite(delta)) {
        mean_ += delta / n;
    } else {
        // Both are finite but their difference is not: the halves' difference
        // is, and the step it makes (a fraction 1/n of it, n >= 2) too.
        mean_ += (x / 2 - mean_ / 2) * (2 / n);
    }
    if (scale_ == 0) {
        double term = delta * (x - mean_);
        double sum = squaredDeviations_ + term;
        if (std::isfinite(sum)) {
            squaredDeviations_ = sum;
            return;
        }
        scale_ = largeScale;
        squaredDeviations_ = std::ldexp(squaredDeviations_, -2 * largeScale);
    }
    double before = std::ldexp(x, -scale_) - std::ldexp(oldMean, -scale_);
    double after = std::ldexp(x, -scale_) - std::ldexp(mean_, -scale_);
    squaredDeviations_ += before * after;
}

void Tally::reset()
{
    *this = Tally{};
}

double Tally::mean() const
{
    if (count_ == 0 || notANumber_ != 0 || (positiveInfinite_ != 0 && negativeInfinite_ != 0))
        return notANumber;
    if (positiveInfinite_ != 0)
        return std::numeric_limits<double>::infinity();
    if (negativeInfinite_ != 0)
        return -std::numeric_limits<double>::infinity();
    return mean_;
}

double Tally::variance() const
{
    if (count_ == 0 || finite_ != count_)
        return notANumber;
    if (count_ == 1)
        return 0;
    // A sum of products of deviations with the same sign is never negative;
    // the guard keeps rounding from ever saying otherwise.
    double sum = squaredDeviations_ > 0 ? squaredDeviations_ : 0;
    return std::ldexp(sum, 2 * scale_) / static_cast<double>(count_ - 1);
}

double Tally::standardDeviation() const
{
    if (count_ == 0 || finite_ != count_)
        return notANumber;
    if (count_ == 1)
        return 0;
    double sum = squaredDeviations_ > 0 ? squaredDeviations_ : 0;
    return std::ldexp(std::sqrt(sum / static_cast<double>(count_ - 1)), scale_);
}

double Tally::min() const
{
    return count_ == notANumber_ ? notANumber : min_;
}

double Tally::max() const
{
    return count_ == notANumber_ ? notANumber : max_;
}

} // namespace sim
