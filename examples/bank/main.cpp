// A bank with one teller and impatient customers: a queue in which waiting
// has a limit (acquire with a time limit on a counted resource).
//
// Customers arrive at exponential gaps (one a minute on average) and are
// served one at a time for an exponential time (0.8 minutes on average).
// Each customer waits at most an exponential patience (2 minutes on
// average); one whose patience runs out before the teller is free leaves
// without service (reneges).
//
// This is the M/M/1 queue with exponential patience, whose share of
// customers who renege is known exactly: with arrival rate l, service rate m
// and patience rate t, the probability p(n) of n customers in the bank is
// proportional to the product of l / (m + (k - 1) t) for k = 1..n, and the
// share who renege is t E[n - 1; n >= 1] / l. The run estimates the share
// from batches of customers and checks that the exact value lies within the
// estimate's 95% confidence interval. The generator is seeded with a fixed
// number, so every run prints the same.

#include <simulation/simulation.h>

#include <cmath>
#include <cstdio>
#include <list>
#include <memory>

namespace {

constexpr double arrivalRate = 1.0;
constexpr double serviceRate = 1.25;
constexpr double patienceRate = 0.5;
constexpr int batchCount = 10;
constexpr int batchSize = 400;
constexpr int tracedCustomers = 8; // the first few say what they do

struct Tally {
    int arrived = 0;
    int reneged[batchCount] = {};
};

class Customer : public sim::Process {
public:
    Customer(int number, sim::Resource& teller, Tally& tally)
        : number_(number)
        , teller_(teller)
        , tally_(tally)
    {
    }

    void actions() override
    {
        double arrival = sim::time();
        double patience = sim::exponential(patienceRate);
        // Answers false when the patience ran out first: the customer has
        // left the queue and holds no teller.
        if (teller_.acquire(1, patience)) {
            double service = sim::exponential(serviceRate);
            say("served after waiting", sim::time() - arrival);
            hold(service);
            teller_.release(1);
        } else {
            say("reneges after waiting", sim::time() - arrival);
            ++tally_.reneged[(number_ - 1) / batchSize];
        }
    }

private:
    void say(const char* what, double wait) const
    {
        if (number_ <= tracedCustomers)
            std::printf("%7.3f  customer %d %s %.3f\n", sim::time(), number_, what, wait);
    }

    int number_;
    sim::Resource& teller_;
    Tally& tally_;
};

// Lets the customers in, and destroys those who have left, so that only a
// few threads exist at a time.
class Door : public sim::Process {
public:
    Door(sim::Resource& teller, Tally& tally)
        : teller_(teller)
        , tally_(tally)
    {
    }

    void actions() override
    {
        for (int number = 1; number <= batchCount * batchSize; ++number) {
            customers_.remove_if([](const std::unique_ptr<Customer>& c) { return c->isTerminated(); });
            customers_.push_back(std::make_unique<Customer>(number, teller_, tally_));
            customers_.back()->activateAt(sim::time());
            ++tally_.arrived;
            hold(sim::exponential(arrivalRate));
        }
    }

    std::list<std::unique_ptr<Customer>> customers_;

private:
    sim::Resource& teller_;
    Tally& tally_;
};

// The exact share of customers who renege.
double exactRenegingShare()
{
    double weight = 1;
    double total = 1;
    double queued = 0; // the sum of (n - 1) p(n), not yet normalised
    for (int n = 1; n < 400; ++n) {
        weight *= arrivalRate / (serviceRate + (n - 1) * patienceRate);
        total += weight;
        queued += (n - 1) * weight;
    }
    return patienceRate * (queued / total) / arrivalRate;
}

void mainProgram(sim::Simulation& block)
{
    sim::seedRandom(1879);
    sim::SQS->setContentTracking(false);

    sim::Resource teller(1);
    Tally tally;
    Door door(teller, tally);
    door.activateAt(0);
    // Long enough for every customer to be served or to leave.
    block.hold(1e6);

    double mean = 0;
    double shares[batchCount];
    for (int b = 0; b < batchCount; ++b) {
        shares[b] = static_cast<double>(tally.reneged[b]) / batchSize;
        mean += shares[b] / batchCount;
    }
    double variance = 0;
    for (double s : shares)
        variance += (s - mean) * (s - mean) / (batchCount - 1);
    // Student's t for 9 degrees of freedom, two-sided 95%.
    double halfWidth = 2.262 * std::sqrt(variance / batchCount);
    double exact = exactRenegingShare();

    std::printf("\n%d customers in %d batches of %d\n", tally.arrived, batchCount, batchSize);
    std::printf("share who reneged: %.4f +- %.4f (95%% interval)\n", mean, halfWidth);
    std::printf("exact share:       %.4f\n", exact);
    std::printf("exact share within the interval: %s\n", std::fabs(mean - exact) <= halfWidth ? "yes" : "no");
    std::printf("still waiting at the end: %d\n", teller.waiting().cardinal());
    const sim::ResourceStatistics& stats = teller.statistics();
    std::printf("the teller's record: %lld served, %lld gave up, mean wait of the served %.3f\n", stats.served(),
        stats.gaveUp(), stats.waits().mean());
}

} // namespace

int main()
{
    return sim::runSimulation(mainProgram);
}
