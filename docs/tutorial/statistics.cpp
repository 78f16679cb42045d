// Statistics: 1000 exponential gaps counted in a sim::Histogram with four
// bins of width 1 and an overflow bin, beside their mean.

#include <simulation/simulation.h>

#include <cstddef>
#include <cstdio>

int main()
{
    sim::seedRandom(7);
    sim::Histogram gaps;
    gaps.binCount = 4; // bins up to 1, 1 to 2, 2 to 3, 3 to 4, and above 4
    for (std::size_t i = 0; i <= 4; ++i)
        gaps.limits[i] = static_cast<double>(i);

    double sum = 0;
    const int draws = 1000;
    for (int n = 0; n < draws; ++n) {
        double gap = sim::exponential(1.0); // mean 1
        sum += gap;
        gaps.add(gap, 1);
    }
    gaps.computeFrequencies();

    std::printf("mean gap %.3f\n", sum / draws);
    for (std::size_t i = 0; i <= 4; ++i)
        std::printf("bin %d: %4d  %.3f\n", static_cast<int>(i), gaps.counts[i], gaps.frequencies[i]);
}
