// A histogram of observed values, and a model that draws from it.
//
// A workshop has timed 500 repairs (here the times come from an approximately
// normal draw, 30 minutes on average, standing in for real measurements). The
// times are counted in a Histogram with 5-minute bins, the table of counts and
// shares is printed, and then a mechanic repairs five machines, each repair
// taking a time drawn from the histogram: an empirical draw, which picks a bin
// in proportion to its count and a point evenly inside it.

#include <simulation/simulation.h>

#include <cstdio>
#include <string>

namespace {

constexpr int observationCount = 500;
constexpr int drawCount = 10000;

// Sets up the bins: 10 to 15, 15 to 20, ..., 45 to 50. The first bin also takes
// every value below 10 (it counts all up to 15, but draws from 10 to 15), and a
// value above 50 is counted in the overflow bin, index binCount, which draw
// never picks.
void setUpBins(sim::Histogram& h)
{
    h.binCount = 8;
    for (std::size_t i = 0; i <= 8; ++i)
        h.limits[i] = 10 + 5 * static_cast<double>(i);
}

void printTable(sim::Histogram& h)
{
    h.computeFrequencies(); // the share of every bin, overflow bin included
    std::printf("repair time (minutes)   count  share\n");
    const auto bins = static_cast<std::size_t>(h.binCount); // set up above, never negative
    for (std::size_t i = 0; i <= bins; ++i) {
        char label[32];
        if (i == 0)
            std::snprintf(label, sizeof label, "up to %.0f", h.limits[1]);
        else if (i < bins)
            std::snprintf(label, sizeof label, "%.0f to %.0f", h.limits[i], h.limits[i + 1]);
        else
            std::snprintf(label, sizeof label, "above %.0f", h.limits[bins]);
        std::printf("  %-20s%6d  %5.3f", label, h.counts[i], h.frequencies[i]);
        // One # for every 2% of the observations.
        int marks = static_cast<int>(h.frequencies[i] * 50 + 0.5);
        std::printf("%s%s\n", marks > 0 ? "  " : "", std::string(static_cast<std::size_t>(marks), '#').c_str());
    }
    std::printf("  %-20s%6d\n", "total", h.total);
}

// Repairs five machines in a row, each in a time drawn from the histogram.
class Mechanic : public sim::Process {
public:
    explicit Mechanic(sim::Histogram& repairTimes)
        : repairTimes_(repairTimes)
    {
    }

    void actions() override
    {
        for (int machine = 1; machine <= 5; ++machine) {
            double repair = repairTimes_.draw();
            hold(repair);
            std::printf("%7.2f  machine %d repaired in %5.2f minutes\n", sim::time(), machine, repair);
        }
    }

private:
    sim::Histogram& repairTimes_;
};

void mainProgram(sim::Simulation& block)
{
    sim::seedRandom(7);

    sim::Histogram repairTimes;
    setUpBins(repairTimes);
    double sum = 0;
    for (int i = 0; i < observationCount; ++i) {
        double observed = sim::normal(30, 6);
        repairTimes.add(observed, 1);
        sum += observed;
    }
    printTable(repairTimes);

    std::printf("\nthe mechanic's day:\n");
    Mechanic mechanic(repairTimes);
    mechanic.activateAt(0);
    block.hold(8 * 60); // the body ends long before

    // The draws follow the observations: their mean is close to the observed one.
    double drawn = 0;
    for (int i = 0; i < drawCount; ++i)
        drawn += repairTimes.draw();
    std::printf("\nmean of the %d observations %.2f, of %d draws %.2f\n", observationCount, sum / observationCount,
        drawCount, drawn / drawCount);
}

} // namespace

int main()
{
    return sim::runSimulation(mainProgram);
}
