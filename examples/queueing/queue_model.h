#pragma once

// A queue with Poisson arrivals, exponential services and c servers (M/M/c,
// M/M/1 for c = 1), as a replication model: customers are processes that take
// a unit of a counted resource, hold for their service and give it back. The
// resource's own statistics give the figures, after a warm-up.
//
// Arrivals and services draw from streams of their own, both derived from the
// replication's seed, so a change to one never shifts the other's draws.

#include <simulation/simulation.h>

#include <cmath>
#include <memory>
#include <vector>

namespace queueing {

struct QueueParameters {
    double arrivalRate;
    double serviceRate;
    int servers;
    // Simulated time before the statistics start, and then their length.
    double warmUp;
    double runLength;
};

class Customer : public sim::Process {
public:
    Customer(sim::Resource& servers, double service)
        : servers_(servers)
        , service_(service)
    {
    }

    void actions() override
    {
        servers_.acquire(1);
        hold(service_);
        servers_.release(1);
    }

private:
    sim::Resource& servers_;
    double service_;
};

// Creates the customers at exponential gaps. Customers that have left are
// destroyed as new ones come, so the threads alive stay those in the system.
class Arrivals : public sim::Process {
public:
    Arrivals(const QueueParameters& parameters, sim::Resource& servers, std::uint64_t seed)
        : parameters_(parameters)
        , servers_(servers)
        , gaps_(seed, 0)
        , services_(seed, 1)
    {
    }

    void actions() override
    {
        for (;;) {
            hold(gaps_.exponential(parameters_.arrivalRate));
            std::erase_if(customers_, [](const auto& customer) { return customer->isTerminated(); });
            customers_.push_back(std::make_unique<Customer>(servers_, services_.exponential(parameters_.serviceRate)));
            customers_.back()->activate(false, sim::at, sim::time(), nullptr, false);
        }
    }

private:
    QueueParameters parameters_;
    sim::Resource& servers_;
    sim::RandomStream gaps_;
    sim::RandomStream services_;
    std::vector<std::unique_ptr<Customer>> customers_;
};

// One replication: the figures are the mean wait in the queue, the
// time-average queue length and the servers' utilisation after the warm-up,
// and the number of customers served in that time.
inline sim::Figures runQueue(sim::Simulation& block, std::uint64_t seed, const QueueParameters& parameters)
{
    sim::Resource servers(parameters.servers);
    auto arrivals = std::make_unique<Arrivals>(parameters, servers, seed);
    arrivals->activate(false, sim::at, 0, nullptr, false);
    block.hold(parameters.warmUp);
    servers.resetStatistics();
    block.hold(parameters.runLength);
    const sim::ResourceStatistics& statistics = servers.statistics();
    sim::Figures figures{{"wait_in_queue", statistics.waits().mean()},
                         {"queue_length", statistics.meanQueueLength()},
                         {"utilisation", statistics.utilisation()},
                         {"served", static_cast<double>(statistics.served())}};
    // The arrivals and the customers still in the system go before the servers.
    arrivals.reset();
    return figures;
}

// The probability that an arrival must wait in an M/M/c queue with offered
// load a = arrival rate / service rate (Erlang's C formula), for a < c.
inline double erlangC(int c, double a)
{
    double term = 1; // a^k / k!
    double sum = 0;
    for (int k = 0; k < c; ++k) {
        sum += term;
        term *= a / (k + 1);
    }
    double last = term * c / (c - a);
    return last / (sum + last);
}

// The mean wait in the queue: Erlang C / (c * service rate - arrival rate);
// for c = 1 that is rho / (service rate - arrival rate).
inline double analyticWait(const QueueParameters& p)
{
    return erlangC(p.servers, p.arrivalRate / p.serviceRate) / (p.servers * p.serviceRate - p.arrivalRate);
}

} // namespace queueing
