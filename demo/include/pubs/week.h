#pragma once

// The week's run: the main block's body of the pubs demonstration.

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

} // namespace demo
