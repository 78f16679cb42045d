// The pubs demonstration: a week of 200 workers going from pub to pub.
//
// With no arguments it runs the week seeded from the calendar time and prints
// its trace and report. The command line also runs it as an experiment:
//   pubs --seed S               the week with seed S
//   pubs --replications R ...   weeks with seeds S .. S+R-1 and the table of
//                               their figures (sim::experimentMain's options)

#include <pubs/output_check.h>
#include <pubs/week.h>

#include <simulation/experiment_main.h>

#include <climits>
#include <string>

namespace {

unsigned chosenSeed = 0;

unsigned commandLineSeed()
{
    return chosenSeed;
}

// The report's figures: each histogram cell, the average and the last
// departure in minutes after the start.
sim::Figures weekFigures(sim::Simulation& block, std::uint64_t seed)
{
    demo::WeekResult week = demo::runSilentWeek(block, static_cast<unsigned>(seed));
    sim::Figures figures;
    for (int k = 0; k <= demo::maxBeers; ++k)
        figures.emplace_back("beers_" + std::to_string(k), week.beers[static_cast<std::size_t>(k)]);
    figures.emplace_back("average_beers", week.averageBeers);
    figures.emplace_back("last_departure", week.lastDeparture);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    demo::checkOutputAtExit();

    sim::Experiment experiment;
    experiment.program = "pubs";
    experiment.description = "A week of 200 workers going from pub to pub; with no arguments, seeded from the "
                             "calendar time.";
    experiment.model = weekFigures;
    // Replication r runs the week with seed S + r of the program-wide
    // generator, exactly the run `pubs --seed S+r` traces.
    experiment.seedOf = [](std::uint64_t base, long long replication) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(base + static_cast<std::uint64_t>(replication)));
    };
    experiment.defaultSeed = 1;
    experiment.maxSeed = UINT_MAX;
    experiment.singleRun = [](std::uint64_t seed) {
        chosenSeed = static_cast<unsigned>(seed);
        return sim::runSimulation([](sim::Simulation& block) { demo::runWeek(block, commandLineSeed); });
    };
    experiment.noArguments = [] {
        return sim::runSimulation([](sim::Simulation& block) { demo::runWeek(block, demo::calendarSeed); });
    };
    return sim::experimentMain(experiment, argc, argv);
}
