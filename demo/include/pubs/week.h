#pragma once

// The week's run: the main block's body of the pubs demonstration.

#include <pubs/report.h>

#include <simulation/main_block.h>

namespace demo {

inline constexpr int workerCount = 200;
// Minutes between two workers leaving the factory.
inline constexpr double startSpacing = 0.5;
// One week, in minutes.
inline constexpr double runLength = 10080;

// Where the run takes its seed from; it is asked once, right after the banner.
using SeedSource = unsigned (*)();

// The calendar time in whole seconds: runs started in the same second take the
// same course, runs started in different seconds different ones.
unsigned calendarSeed();

// Prints the banner, seeds the generator from seedSource, creates the 8 pubs
// (with their tables) and the 200 workers, the n-th leaving the factory at
// (n - 1) / 2 minutes, holds for the week, prints the report and ends the
// program with exit status 0. It never returns, and runs only once per program:
// the model's state is not reset.
[[noreturn]] void runWeek(sim::Simulation& block, SeedSource seedSource);

// The figures of a week's report, as numbers.
struct WeekResult {
    BeerCounts beers;
    double averageBeers;
    // Minutes after the start at which the last worker went home.
    double lastDeparture;
};

// The same week as runWeek with seed `seed`, without banner, trace or report:
// it resets the calling thread's week, runs it, destroys its pubs, tables and
// workers and answers the report's figures. It returns, so one program can run
// many weeks one after another, and several at once on several host threads
// once each thread's run is a simulation of its own.
WeekResult runSilentWeek(sim::Simulation& block, unsigned seed);

} // namespace demo
