// The queue's statistics: customers arrive at exponential gaps (mean 1) for
// 480 time units and are served by one of two tellers for an exponential time
// (mean 1.5). The resource records its own use; the run prints it.

#include <simulation/simulation.h>

#include <cstdio>
#include <memory>
#include <vector>

class Customer : public sim::Process {
public:
    explicit Customer(sim::Resource& tellers)
        : tellers_(tellers)
    {
    }

    void actions() override
    {
        tellers_.acquire(1);
        hold(sim::exponential(1 / 1.5)); // a rate of 1/1.5: a mean of 1.5
        tellers_.release(1);
    }

private:
    sim::Resource& tellers_;
};

// Makes a customer, lets it start, and waits for the next one's arrival.
class Arrivals : public sim::Process {
public:
    explicit Arrivals(sim::Resource& tellers)
        : tellers_(tellers)
    {
    }

    void actions() override
    {
        for (;;) {
            customers_.push_back(std::make_unique<Customer>(tellers_));
            customers_.back()->activateAt(sim::time());
            hold(sim::exponential(1.0));
        }
    }

private:
    sim::Resource& tellers_;
    std::vector<std::unique_ptr<Customer>> customers_;
};

int main()
{
    return sim::runSimulation([](sim::Simulation& block) {
        sim::seedRandom(3);
        sim::Resource tellers(2);
        Arrivals arrivals(tellers);
        arrivals.activateAt(0);
        block.hold(480);

        const sim::ResourceStatistics& use = tellers.statistics();
        std::printf("customers served  %lld\n", use.served());
        std::printf("mean wait         %.3f\n", use.waits().mean());
        std::printf("longest wait      %.3f\n", use.waits().max());
        std::printf("mean queue        %.3f\n", use.meanQueueLength());
        std::printf("utilisation       %.3f\n", use.utilisation());
    });
}
