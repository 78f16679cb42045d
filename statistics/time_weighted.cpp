#include <simulation/time_weighted.h>

#include <simulation/sequencing_set.h>

#include <cmath>
#include <limits>

namespace sim {

namespace {

// The scale of the second integral: a level and an interval of up to 2^1024
// each, scaled by 2^-600, make a product of at most 2^848, and a sum of 2^63
// such products stays far below the largest double.
constexpr int integralScale = 600;

// What a level held for `elapsed` adds to the integral: nothing for no time,
// even for an infinite level (whose product with 0 is not-a-number).
double contribution(double level, double elapsed)
{
    return elapsed > 0 || std::isfinite(level) ? level * elapsed : 0;
}

// 2^-integralScale: a product with it is rounded once, as ldexp's result
// is, so it scales exactly as ldexp does, without a call per change.
constexpr double integralUnit = 0x1p-600;
static_assert(integralUnit * 0x1p300 * 0x1p300 == 1.0);

double scaledContribution(double level, double elapsed)
{
    return contribution(level * integralUnit, elapsed * integralUnit);
}

} // namespace

TimeWeighted::TimeWeighted(double initial)
    : level_(initial)
    , start_(sim::time())
    , lastChange_(start_)
{
    observeLevel();
}

void TimeWeighted::observeLevel()
{
    if (!std::isfinite(level_))
        finiteLevels_ = false;
    if (std::isnan(level_))
        return;
    if (!hasNumber_ || level_ < min_)
        min_ = level_;
    if (!hasNumber_ || level_ > max_)
        max_ = level_;
    hasNumber_ = true;
}

double TimeWeighted::elapsedSince(double since) const
{
    double now = sim::time();
    return now > since ? now - since : 0;
}

void TimeWeighted::set(double value)
{
    double elapsed = elapsedSince(lastChange_);
    integral_ += contribution(level_, elapsed);
    scaledIntegral_ += scaledContribution(level_, elapsed);
    double now = sim::time();
    if (now > lastChange_)
        lastChange_ = now;
    level_ = value;
    observeLevel();
}

void TimeWeighted::reset()
{
    start_ = sim::time();
    lastChange_ = start_;
    integral_ = 0;
    scaledIntegral_ = 0;
    finiteLevels_ = true;
    hasNumber_ = false;
    observeLevel();
}

double TimeWeighted::integral() const
{
    double elapsed = elapsedSince(lastChange_);
    double total = integral_ + contribution(level_, elapsed);
    if (std::isfinite(total) || !finiteLevels_)
        return total;
    // Finite levels whose sum of products overflowed, perhaps with both signs.
    return std::ldexp(scaledIntegral_ + scaledContribution(level_, elapsed), 2 * integralScale);
}

double TimeWeighted::mean() const
{
    double elapsed = elapsedSince(start_);
    if (elapsed == 0)
        return level_;
    double total = integral_ + contribution(level_, elapsedSince(lastChange_));
    if (std::isfinite(total) || !finiteLevels_)
        return total / elapsed;
    double scaled = scaledIntegral_ + scaledContribution(level_, elapsedSince(lastChange_));
    return std::ldexp(scaled / std::ldexp(elapsed, -integralScale), integralScale);
}

double TimeWeighted::min() const
{
    return hasNumber_ ? min_ : std::numeric_limits<double>::quiet_NaN();
}

double TimeWeighted::max() const
{
    return hasNumber_ ? max_ : std::numeric_limits<double>::quiet_NaN();
}

Counter::Counter()
    : start_(sim::time())
{
}

void Counter::increment(long long n)
{
    constexpr long long most = std::numeric_limits<long long>::max();
    constexpr long long least = std::numeric_limits<long long>::min();
    if (n > 0 && count_ > most - n) {
        count_ = most;
        saturated_ = true;
    } else if (n < 0 && count_ < least - n) {
        count_ = least;
        saturated_ = true;
    } else {
        count_ += n;
    }
}

void Counter::reset()
{
    count_ = 0;
    saturated_ = false;
    start_ = sim::time();
}

double Counter::rate() const
{
    double elapsed = sim::time() - start_;
    if (!(elapsed > 0))
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(count_) / elapsed;
}

} // namespace sim
