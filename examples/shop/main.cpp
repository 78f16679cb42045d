// A shop with three counters: a queueing model built on a counted resource.
//
// Customers come in one after another, with exponentially distributed gaps
// (on average one a minute). Each takes a counter, one of the three units of
// the resource `counters`, is served for an exponentially distributed time (on
// average 2.5 minutes), gives the counter back and leaves. A customer who finds
// every counter busy waits in the resource's queue until one is given back.
//
// The run prints a line for each customer as it leaves, then how long the
// customers waited and how busy the counters were. The generator is seeded
// with a fixed number, so every run prints the same.

#include <simulation/simulation.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int counterCount = 3;
constexpr int customerCount = 20;
constexpr double meanGap = 1.0;     // minutes between arrivals, on average
constexpr double meanService = 2.5; // minutes at a counter, on average
constexpr double closingTime = 120; // by then every customer has long gone

// What the customers leave behind for the report.
struct Statistics {
    int served = 0;
    double totalWait = 0;
    double longestWait = 0;
    double busyTime = 0; // counter-minutes spent serving
    double lastDeparture = 0;
};

class Customer : public sim::Process {
public:
    Customer(int number, sim::Resource& counters, Statistics& stats)
        : number_(number)
        , counters_(counters)
        , stats_(stats)
    {
    }

    void actions() override
    {
        double arrival = sim::time();
        counters_.acquire(1); // returns once a counter is ours, maybe at once
        double wait = sim::time() - arrival;

        double service = sim::exponential(1 / meanService);
        hold(service);
        counters_.release(1); // wakes whoever waits; we keep running

        std::printf("%6.2f  customer %2d leaves: arrived %6.2f, waited %5.2f, served %5.2f\n", sim::time(), number_,
            arrival, wait, service);
        ++stats_.served;
        stats_.totalWait += wait;
        stats_.longestWait = std::max(stats_.longestWait, wait);
        stats_.busyTime += service;
        stats_.lastDeparture = sim::time();
        // The body ends here: the customer is terminated and the next process runs.
    }

private:
    int number_;
    sim::Resource& counters_;
    Statistics& stats_;
};

// The shop door: lets the customers in, one after another.
class Door : public sim::Process {
public:
    Door(sim::Resource& counters, Statistics& stats, std::vector<std::unique_ptr<Customer>>& customers)
        : counters_(counters)
        , stats_(stats)
        , customers_(customers)
    {
    }

    void actions() override
    {
        for (int number = 1; number <= customerCount; ++number) {
            customers_.push_back(std::make_unique<Customer>(number, counters_, stats_));
            // The customer runs now, behind everything already due at this time.
            customers_.back()->activateAt(sim::time());
            hold(sim::exponential(1 / meanGap));
        }
    }

private:
    sim::Resource& counters_;
    Statistics& stats_;
    std::vector<std::unique_ptr<Customer>>& customers_;
};

void mainProgram(sim::Simulation& block)
{
    sim::seedRandom(2024);

    sim::Resource counters(counterCount);
    Statistics stats;
    // Declared after the resource, so destroyed before it.
    std::vector<std::unique_ptr<Customer>> customers;
    Door door(counters, stats, customers);
    door.activateAt(0);

    block.hold(closingTime);

    std::printf("\n%d customers served at %d counters\n", stats.served, counterCount);
    std::printf("mean wait %.2f minutes, longest wait %.2f minutes\n", stats.totalWait / stats.served,
        stats.longestWait);
    std::printf("counters busy %.1f%% of the time until the last customer left at %.2f\n",
        100 * stats.busyTime / (counterCount * stats.lastDeparture), stats.lastDeparture);
    std::printf("still waiting at closing time: %d\n", counters.waiting().cardinal());
}

} // namespace

int main()
{
    return sim::runSimulation(mainProgram);
}
