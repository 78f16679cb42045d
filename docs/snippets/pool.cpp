// The program around the pool of threads of docs/experiments.md: a
// replication is a small queue of its own seed, and the pool's results must
// be those of the same replications run one after another.
#include <simulation/simulation.h>

#include <atomic>
#include <memory>
#include <cstdio>
#include <thread>
#include <vector>

struct Result {
    double utilisation = 0;
    bool operator==(const Result&) const = default;
};

namespace {

class Customer : public sim::Process {
public:
    Customer(sim::Resource& counter, double service)
        : counter_(counter)
        , service_(service)
    {
    }
    void actions() override
    {
        counter_.acquire(1);
        hold(service_);
        counter_.release(1);
    }

private:
    sim::Resource& counter_;
    double service_;
};

} // namespace

Result replicate(unsigned seed)
{
    Result result;
    sim::runSimulation([&](sim::Simulation& block) {
        sim::seedRandom(seed);
        sim::Resource counter(1);
        std::vector<std::unique_ptr<Customer>> customers;
        for (int i = 0; i < 20; ++i) {
            customers.push_back(std::make_unique<Customer>(counter, sim::exponential(1.0)));
            customers.back()->activateAt(i);
        }
        block.hold(1000);
        result.utilisation = counter.statistics().utilisation();
    });
    return result;
}

int main()
{
    // @SNIPPET@
    for (unsigned i = 0; i < 8; ++i) {
        Result alone = replicate(1000 + i);
        std::printf("replication %u: %.6f\n", i, results[i].utilisation);
        if (!(results[i] == alone)) {
            std::printf("replication %u differs from the same run alone: %.6f\n", i, alone.utilisation);
            return 1;
        }
    }
    return 0;
}
