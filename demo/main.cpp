// The pubs demonstration: a week of 200 workers going from pub to pub, seeded
// from the calendar time. Arguments are ignored; the run ends with status 0.

#include <pubs/week.h>

int main()
{
    return sim::runSimulation([](sim::Simulation& block) { demo::runWeek(block, demo::calendarSeed); });
}
