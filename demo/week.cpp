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

// The workers belong to the main block's body, which never frees them in the
// program's week: the run ends the program instead. Keeping them here also
// keeps those that went home, and are in no list any more, reachable for a
// leak checker. One array per host thread, as the week's state.
thread_local std::array<Worker*, workerCount> workers{};

// Creates the pubs (with their tables) and the workers, the n-th leaving the
// factory at (n - 1) / 2 minutes, and holds for the week.
void createAndRun(sim::Simulation& block)
{
    // Each pub creates its tables before the next pub exists, so pub k holds
    // tables 8k+1 to 8k+8; the pubs draw their favoured groups in this order.
    for (auto& pub : currentWeek().pubs)
        pub = new Pub;

    // Each worker draws its group as it is created. Scheduling it later than
    // now leaves the main block in control, so none runs before the hold.
    for (int i = 0; i < workerCount; ++i) {
        Worker*& worker = workers[static_cast<std::size_t>(i)];
        worker = new Worker;
        worker->activate(false, sim::delay, i * startSpacing, nullptr, false);
    }

    block.hold(runLength);
}

} // namespace

unsigned calendarSeed()
{
    return static_cast<unsigned>(std::time(nullptr));
}

void runWeek(sim::Simulation& block, SeedSource seedSource)
{
    std::printf("--- Demonstration of SIMULATION module -- time %f\n", sim::time());
    sim::seedRandom(seedSource());
    createAndRun(block);

    // Processes still due now, or later, never run again.
    const WeekState& week = currentWeek();
    std::fputs(reportText(sim::time(), week.beerHistogram, week.lastDepartureTime).c_str(), stdout);
    std::exit(0);
}

WeekResult runSilentWeek(sim::Simulation& block, unsigned seed)
{
    WeekState& week = currentWeek();
    week = WeekState{};
    week.traceOn = false;
    sim::seedRandom(seed);
    createAndRun(block);

    WeekResult result{week.beerHistogram, averageBeers(week.beerHistogram), week.lastDepartureTime};
    // The workers first: a worker may sit at a table, which the pubs own.
    for (auto& worker : workers) {
        delete worker;
        worker = nullptr;
    }
    for (auto& pub : week.pubs) {
        delete pub;
        pub = nullptr;
    }
    return result;
}

} // namespace demo
