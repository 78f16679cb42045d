/*
 * Passes each replication's block and seed to runQueue, condenses the rows into one summary per
 * figure, then tests analyticWait against the wait's interval.
 */
#pragma once

// The examples' common main: runs the replications of a queue and prints the
// table beside the exact value of the mean wait.

#include "queue_model.h"

#include <cstdio>

namespace queueing {

inline int runExample(const char* title, const QueueParameters& parameters, long long replications)
{
    sim::ReplicationPlan plan;
    plan.replications = replications;
    plan.baseSeed = 2024;
    plan.jobs = 1;
    plan.progress = false;
    sim::ReplicationRows rows =
        sim::runReplications(plan, [&](sim::Simulation& block, std::uint64_t seed) {
            return runQueue(block, seed, parameters);
        });
    std::vector<sim::FigureSummary> table = sim::summarize(rows);
    std::printf("%s: arrival rate %.2f, service rate %.2f, %d server(s)\n", title, parameters.arrivalRate,
                parameters.serviceRate, parameters.servers);
    std::printf("%lld replications of %.0f time units after a warm-up of %.0f\n\n", replications,
                parameters.runLength, parameters.warmUp);
    std::fputs(sim::tableText(table).c_str(), stdout);
    // Holds only for a stable queue, arrivalRate < servers * serviceRate: rates 2 and 1 with 3
    // servers give (4/9) / (3 - 2) = 0.4444.
    double exact = analyticWait(parameters);
    // Relies on runQueue listing wait_in_queue first; reordering its figures would compare the
    // exact wait with another quantity.
    const sim::FigureSummary& wait = table[0];
    std::printf("\nexact mean wait in queue %.4f: %s the 95%% interval\n", exact,
                exact >= wait.lowerBound && exact <= wait.upperBound ? "inside" : "outside");
    // An exact value outside the interval is only printed, not turned into a failure status.
    return 0;
}

} // namespace queueing
