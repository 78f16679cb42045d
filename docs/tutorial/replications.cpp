// Replications: the same model run five times with a different seed each
// time, and the mean over the runs.

#include <simulation/simulation.h>

#include <cstdio>
#include <memory>
#include <vector>

// Customers arrive at exponential gaps (mean 1) and hold one of two tellers
// for an exponential time (mean 1.5).
class Customer : public sim::Process {
public:
    Customer(sim::Resource& tellers, double& totalWait)
        : tellers_(tellers)
        , totalWait_(totalWait)
    {
    }

    void actions() override
    {
        double arrival = sim::time();
        tellers_.acquire(1);
        totalWait_ += sim::time() - arrival;
        hold(sim::exponential(1 / 1.5));
        tellers_.release(1);
    }

private:
    sim::Resource& tellers_;
    double& totalWait_;
};

double meanWait(unsigned seed)
{
    const int customerCount = 200;
    double totalWait = 0;
    sim::runSimulation([&](sim::Simulation& block) {
        sim::seedRandom(seed);
        sim::Resource tellers(2);
        std::vector<std::unique_ptr<Customer>> customers;
        double arrival = 0;
        for (int n = 0; n < customerCount; ++n) {
            arrival += sim::exponential(1.0);
            customers.push_back(std::make_unique<Customer>(tellers, totalWait));
            customers.back()->activateAt(arrival);
        }
        block.hold(10000); // long after the last customer has left
    });
    return totalWait / customerCount;
}

int main()
{
    // Independent replications: the same model, a different seed each time.
    double sum = 0;
    const unsigned replications = 5;
    for (unsigned seed = 1; seed <= replications; ++seed) {
        double wait = meanWait(seed);
        sum += wait;
        std::printf("seed %u: mean wait %.3f\n", seed, wait);
    }
    std::printf("over %u replications: %.3f\n", replications, sum / replications);
}
