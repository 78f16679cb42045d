#include <pubs/week.h>

#include <pubs/model.h>
#include <pubs/report.h>

#include <simulation/random_generator.h>
#include <simulation/sequencing_set.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace demo {

namespace {

// The workers belong to the main block's body, which never frees them: the run
// ends the program instead. Keeping them here also keeps those that went home,
// and are in no list any more, reachable for a leak checker.
std::array<Worker*, workerCount> workers{};

} // namespace

unsigned calendarSeed()
{
    return static_cast<unsigned>(std::time(nullptr));
}

void runWeek(sim::Simulation& block, SeedSource seedSource)
{
    std::printf("--- Demonstration of SIMULATION module -- time %f\n", sim::time());
    sim::seedRandom(seedSource());

    // Each pub creates its tables before the next pub exists, so pub k holds
    // tables 8k+1 to 8k+8; the pubs draw their favoured groups in this order.
    for (auto& pub : pubs)
        pub = new Pub;

    // Each worker draws its group as it is created. Scheduling it later than
    // now leaves the main block in control, so none runs before the hold.
    for (int i = 0; i < workerCount; ++i) {
        Worker*& worker = workers[static_cast<std::size_t>(i)];
        worker = new Worker;
        worker->activate(false, sim::delay, i * startSpacing, nullptr, false);
    }

    block.hold(runLength);

    // Processes still due now, or later, never run again.
    std::fputs(reportText(sim::time(), beerHistogram, lastDepartureTime).c_str(), stdout);
    std::exit(0);
}

} // namespace demo
