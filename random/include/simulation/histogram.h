#pragma once

#include <simulation/config.h>

#include <array>

namespace sim {

// A statistics record: counts observations of a real quantity in bins, turns
// the counts into relative frequencies, and draws new values from the collected
// distribution (a bin in proportion to its count, a point in it by linear
// interpolation between its limits).
//
// Setting up: write binCount (1 to 49) and limits[0] .. limits[binCount], in
// ascending order, before the first add. Regular bin 0 takes every value up to
// limits[1] (there is no underflow bin), regular bin i the values above
// limits[i] up to limits[i + 1], and the overflow bin, index binCount, the
// values above limits[binCount].
//
// Every field is public. Writing counts, total or binCount directly does not set
// dirty; total stays the sum of the counts as long as they change only by add.
//
// A binCount outside 1..49 is read as the nearest count from 0 to 49: above
// 49 the record has 49 regular bins, and at 0 or below it has none, so every
// observation goes to the overflow bin counts[0] and draw answers not-a-number.
// Construction sets binCount to 0, so a record never set up behaves so too.
class Histogram {
public:
    // The length of each table of the record: room for 49 regular bins and
    // the overflow bin, and for their 50 limits.
    static constexpr int capacity = 50;

    // Limits, counts, frequencies, probabilities and total 0, binCount 0,
    // dirty 1.
    Histogram();

    // Counts the observation x n times (a negative n takes observations away):
    // in the first regular bin whose upper limit x does not exceed, else in the
    // overflow bin. A value that is not a number lands in bin 0. Sets dirty.
    // Counts and total wrap around on overflow instead of being undefined.
    void add(double x, int n);

    // frequencies[i] = counts[i] / total for every bin, overflow bin included.
    // With total 0 every frequency is not-a-number. Leaves dirty alone.
    void computeFrequencies();

    // A value from the distribution of the observations in the regular bins; the
    // overflow bin is never drawn. Takes one value of unitBelowOne(). The first
    // draw after construction or an add recomputes probabilities and clears
    // dirty. With no observation in the regular bins the draw is not-a-number.
    double draw();

    // Whether the next draw recomputes probabilities: 1 after construction
    // and after every add, 0 after a draw.
    int dirty;
    // The bins' limits, limits[0] to limits[binCount] in ascending order.
    std::array<double, capacity> limits;
    // The observations in each bin, the overflow bin (index binCount)
    // included.
    std::array<int, capacity> counts;
    // Each bin's share of all the observations, as computeFrequencies() left
    // it.
    std::array<double, capacity> frequencies;
    // Each regular bin's share of the observations in the regular bins, with
    // which draw() picks a bin; recomputed by a draw when dirty.
    std::array<double, capacity> probabilities;
    // The number of observations, the overflow bin's included.
    int total;
    // The number of regular bins, 1 to 49.
    int binCount;

private:
    // binCount brought into 0..capacity - 1.
    int regularBins() const;
};

} // namespace sim
