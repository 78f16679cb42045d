#include <simulation/time_weighted.h>

#include <simulation/sequencing_set.h>

#include <limits>

namespace sim {

TimeWeighted::TimeWeighted(double initial)
    : level_(initial)
    , start_(sim::time())
    , lastChange_(start_)
    , min_(initial)
    , max_(initial)
{
}

double TimeWeighted::elapsedSince(double since) const
{
    double now = sim::time();
    return now > since ? now - since : 0;
}

void TimeWeighted::set(double value)
{
    integral_ += level_ * elapsedSince(lastChange_);
    double now = sim::time();
    if (now > lastChange_)
        lastChange_ = now;
    level_ = value;
    if (value < min_)
        min_ = value;
    if (value > max_)
        max_ = value;
}

void TimeWeighted::reset()
{
    start_ = sim::time();
    lastChange_ = start_;
    integral_ = 0;
    min_ = level_;
    max_ = level_;
}

double TimeWeighted::integral() const
{
    return integral_ + level_ * elapsedSince(lastChange_);
}

double TimeWeighted::mean() const
{
    double elapsed = elapsedSince(start_);
    if (elapsed == 0)
        return level_;
    return integral() / elapsed;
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
