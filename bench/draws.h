#pragma once

// The exponential draws of mean 1 that every hold model of the benchmarks
// holds for, the kernel's and the baselines' alike: the same engine and seed
// on each side, so that both make the same events.

#include <cstdint>
#include <random>

namespace bench {

class Durations {
public:
    explicit Durations(std::uint64_t seed = 12345)
        : engine_(seed)
    {
    }
    double next() { return draw_(engine_); }

private:
    std::mt19937_64 engine_;
    std::exponential_distribution<double> draw_{1.0};
};

} // namespace bench
