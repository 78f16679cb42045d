// Drawing from a distribution given by its density: the hours at which calls
// reach a help desk.
//
// The desk gets most calls around 10 o'clock and a second, smaller wave
// around 15 o'clock; it is open from 8 to 18. That shape is written down as a
// density function, not normalised, in a class derived from DensitySampler.
// The sampler draws by rejection: a point x evenly from 8 to 18 and a height y
// evenly from 0 to maxDensity; x is kept when the density at x reaches y. So
// maxDensity must not be below the density anywhere: findMaximum() scans a
// fine grid for it, and a small margin covers a peak between grid points.
//
// Three callers phone at drawn hours, and 2000 more draws are counted per hour
// and set against the share of the calls that the density gives each hour.

#include <simulation/simulation.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int drawCount = 2000;

class CallHours final : public sim::DensitySampler {
public:
    CallHours()
    {
        lower = 8;
        upper = 18;
        // findMaximum() evaluates density() below, so the class is final: no
        // further derived class could have its own density yet at this point.
        maxDensity = 1.01 * findMaximum();
    }

    // Two bell-shaped waves: the morning one at 10, a smaller one at 15.
    double density(double hour) const override
    {
        return std::exp(-sim::square((hour - 10) / 1.5)) + 0.6 * std::exp(-sim::square((hour - 15) / 2));
    }
};

// The share of the density between a and b, by the midpoint rule.
double share(const CallHours& hours, double a, double b)
{
    auto integral = [&](double from, double to) {
        constexpr int steps = 1000;
        double width = (to - from) / steps;
        double sum = 0;
        for (int i = 0; i < steps; ++i)
            sum += hours.density(from + (i + 0.5) * width);
        return sum * width;
    };
    return integral(a, b) / integral(hours.lower, hours.upper);
}

// A caller phones the desk at the hour for which it was activated.
class Caller : public sim::Process {
public:
    explicit Caller(int number)
        : number_(number)
    {
    }

    void actions() override { std::printf("%6.2f  caller %d phones\n", sim::time(), number_); }

private:
    int number_;
};

void mainProgram(sim::Simulation& block)
{
    sim::seedRandom(11);

    CallHours hours;
    std::printf("largest density on the grid %.4f, ceiling %.4f\n\n", hours.findMaximum(), hours.maxDensity);

    // Simulated time counts hours since midnight: each caller is activated at
    // its drawn hour, and the callers phone in time order.
    std::vector<std::unique_ptr<Caller>> callers;
    for (int number = 1; number <= 3; ++number) {
        double hour = hours.draw();
        std::printf("caller %d will phone at %5.2f\n", number, hour);
        callers.push_back(std::make_unique<Caller>(number));
        callers.back()->activateAt(hour);
    }
    block.hold(24);

    // Count further draws per hour and compare them with the density.
    sim::Histogram perHour;
    perHour.binCount = 10;
    const std::size_t bins = 10;
    for (std::size_t i = 0; i <= bins; ++i)
        perHour.limits[i] = 8 + static_cast<double>(i);
    for (int i = 0; i < drawCount; ++i)
        perHour.add(hours.draw(), 1);
    perHour.computeFrequencies();

    std::printf("\nhour      calls  share  expected\n");
    for (std::size_t i = 0; i < bins; ++i) {
        double expected = share(hours, perHour.limits[i], perHour.limits[i + 1]);
        // One # for every 1% of the calls.
        std::string bar(static_cast<std::size_t>(perHour.frequencies[i] * 100 + 0.5), '#');
        std::printf("%02.0f to %02.0f  %5d  %5.3f  %5.3f     %s\n", perHour.limits[i], perHour.limits[i + 1],
            perHour.counts[i], perHour.frequencies[i], expected, bar.c_str());
    }
}

} // namespace

int main()
{
    return sim::runSimulation(mainProgram);
}
