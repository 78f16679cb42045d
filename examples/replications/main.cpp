// Replications on a pool of threads: the same queueing model run with eight
// seeds, four simulations at a time.
//
// Each simulation belongs to the thread that runs it: its sequencing set, its
// generator's state and its processes are its own, so the pool's threads run
// their simulations side by side and each gives exactly what it gives alone.
// A replication seeds the generator inside its own run; the results are kept
// by replication number and printed in that order once every thread is done,
// so the output is the same however the threads are scheduled.
//
// The model: customers arrive at exponential gaps (on average one a minute)
// at a shop with two counters (a Resource) and are served for exponential
// times (on average 1.6 minutes). A replication ends after 480 minutes and
// reports the number served and their average wait.

#include <simulation/simulation.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int replicationCount = 8;
constexpr int poolSize = 4;
constexpr double meanGap = 1.0;
constexpr double meanService = 1.6;
constexpr double runLength = 480;

struct Result {
    unsigned seed = 0;
    int served = 0;
    double totalWait = 0;
};

class Customer : public sim::Process {
public:
    Customer(sim::Resource& counters, Result& result)
        : counters_(counters)
        , result_(result)
    {
    }

    void actions() override
    {
        double arrival = sim::time();
        counters_.acquire(1);
        result_.totalWait += sim::time() - arrival;
        hold(sim::exponential(1 / meanService));
        counters_.release(1);
        ++result_.served;
    }

private:
    sim::Resource& counters_;
    Result& result_;
};

// Lets a new customer in after each drawn gap, for as long as the run lasts.
class Door : public sim::Process {
public:
    Door(sim::Resource& counters, Result& result)
        : counters_(counters)
        , result_(result)
    {
    }
    ~Door() override { endThread(); } // the body uses the customer list

    void actions() override
    {
        for (;;) {
            hold(sim::exponential(1 / meanGap));
            customers_.push_back(std::make_unique<Customer>(counters_, result_));
            customers_.back()->activateNow();
        }
    }

private:
    sim::Resource& counters_;
    Result& result_;
    std::vector<std::unique_ptr<Customer>> customers_;
};

// One replication: a whole run on the calling thread.
Result replicate(unsigned seed)
{
    Result result;
    result.seed = seed;
    sim::runSimulation([&](sim::Simulation& block) {
        sim::seedRandom(seed);
        sim::SQS->setContentTracking(false);
        sim::Resource counters(2);
        Door door(counters, result);
        door.activateNow();
        block.runUntil(runLength);
    });
    return result;
}

} // namespace

int main()
{
    std::vector<Result> results(replicationCount);
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < poolSize; ++t) {
        pool.emplace_back([&] {
            // Each thread takes the next replication until none is left.
            for (int i = next++; i < replicationCount; i = next++)
                results[static_cast<std::size_t>(i)] = replicate(1000u + static_cast<unsigned>(i));
        });
    }
    for (auto& thread : pool)
        thread.join();

    std::printf("%d replications of %.0f minutes on a pool of %d threads\n", replicationCount, runLength, poolSize);
    double sumOfAverages = 0;
    for (const Result& r : results) {
        double average = r.served > 0 ? r.totalWait / r.served : 0;
        sumOfAverages += average;
        std::printf("seed %u: %3d served, average wait %6.3f minutes\n", r.seed, r.served, average);
    }
    std::printf("mean of the average waits: %.3f minutes\n", sumOfAverages / replicationCount);
    return 0;
}
