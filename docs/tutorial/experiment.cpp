// An experiment: the queue of queue_statistics.cpp, over 240 time units, as
// the model of one replication, and sim::experimentMain, which gives it the
// command line: replications, each with a seed of its own, summarised with
// 95% confidence intervals, printed as a table and written as CSV or JSON.

#include <simulation/simulation.h>

#include <memory>
#include <vector>

class Customer : public sim::Process {
public:
    Customer(sim::Resource& tellers, double service)
        : tellers_(tellers)
        , service_(service)
    {
    }

    void actions() override
    {
        tellers_.acquire(1);
        hold(service_);
        tellers_.release(1);
    }

private:
    sim::Resource& tellers_;
    double service_;
};

// Draws from a stream of the replication's own seed, so that replications
// are independent and each gives the same figures however they are run.
class Arrivals : public sim::Process {
public:
    Arrivals(sim::Resource& tellers, std::uint64_t seed)
        : tellers_(tellers)
        , random_(seed)
    {
    }

    void actions() override
    {
        for (;;) {
            customers_.push_back(std::make_unique<Customer>(tellers_, random_.exponential(1 / 1.5)));
            customers_.back()->activateAt(sim::time());
            hold(random_.exponential(1.0));
        }
    }

private:
    sim::Resource& tellers_;
    sim::RandomStream random_;
    std::vector<std::unique_ptr<Customer>> customers_;
};

// One replication: 240 time units of the queue, and its figures.
sim::Figures queue(sim::Simulation& block, std::uint64_t seed)
{
    sim::Resource tellers(2);
    Arrivals arrivals(tellers, seed);
    arrivals.activateAt(0);
    block.hold(240);
    const sim::ResourceStatistics& use = tellers.statistics();
    return {
        {"mean_wait", use.waits().mean()},
        {"longest_wait", use.waits().max()},
        {"mean_queue", use.meanQueueLength()},
        {"utilisation", use.utilisation()},
    };
}

int main(int argc, char** argv)
{
    sim::Experiment experiment;
    experiment.program = "experiment";
    experiment.description = "Two tellers, exponential arrivals and services, 240 time units.";
    experiment.model = queue;
    return sim::experimentMain(experiment, argc, argv);
}
