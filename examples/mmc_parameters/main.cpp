// An M/M/c queue as a command-line experiment whose model quantities are its
// own options:
//
//   example_mmc_parameters --replications 10 --servers 2 --arrival-rate 1.5
//
// runs ten replications of a queue with two servers and prints the table of
// the mean wait in the queue, the time-average queue length, the servers'
// utilisation and the customers served, after a first line with the values
// it ran with. `--help` lists the parameters with their ranges and defaults;
// a value out of range, or not a number, is refused with the usage.
// With arrival rate l, service rate m and c servers, the exact mean wait of a
// stable queue (l < c m) is Erlang's C formula over c m - l: 4/9 for the
// defaults, 9/7 for two servers at arrival rate 1.5.

#include "../queueing/queue_model.h"

#include <simulation/experiment_main.h>

#include <limits>

namespace {

constexpr double unbounded = std::numeric_limits<double>::infinity();

sim::Figures queue(sim::Simulation& block, std::uint64_t seed, const sim::Parameters& parameters)
{
    queueing::QueueParameters queue{};
    queue.servers = parameters.get<int>("servers");
    queue.arrivalRate = parameters.get<double>("arrival-rate");
    queue.serviceRate = parameters.get<double>("service-rate");
    queue.warmUp = parameters.get<double>("warm-up");
    queue.runLength = parameters.get<double>("run-length");
    return queueing::runQueue(block, seed, queue);
}

} // namespace

int main(int argc, char** argv)
{
    sim::Experiment experiment;
    experiment.program = "example_mmc_parameters";
    experiment.description = "An M/M/c queue: Poisson arrivals, exponential services, c servers.";
    experiment.parameters.declare("servers", 3, "servers at the counter").range(1, 1000);
    experiment.parameters.declare("arrival-rate", 2.0, "customers per time unit").range(0.001, 1000.0);
    experiment.parameters.declare("service-rate", 1.0, "services per time unit of one server").range(0.001, 1000.0);
    experiment.parameters.declare("warm-up", 100.0, "time before the figures start").range(0.0, unbounded);
    experiment.parameters.declare("run-length", 1000.0, "time over which the figures are taken").range(1.0, unbounded);
    experiment.model = queue;
    return sim::experimentMain(experiment, argc, argv);
}
