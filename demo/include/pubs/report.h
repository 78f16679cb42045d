#pragma once

// The report printed at the end of the week: the histogram of beers per
// worker, the average and the time of day at which the last worker went home.

#include <pubs/model.h>

#include <array>
#include <string>

namespace demo {

// The hour at which simulated time 0 falls.
inline constexpr int startHour = 17;
// The average is taken over every worker of the run, home or not.
inline constexpr int averageDivisor = 200;

using BeerCounts = std::array<int, maxBeers + 1>;

// A time of day as the report prints it. The hour is not reduced modulo 24:
// 600 minutes after 17:00 is 27:00.
struct TimeOfDay {
    double hour;
    int minutes;
};

// t minutes after 17:00: with r = t / 60 and h = floor(r), the hour 17 + h
// and the minutes (r - h) * 60, truncated. The truncation works on the double
// quotient, so a time a hair below a whole minute shows the minute before.
TimeOfDay timeOfDay(double minutesSinceStart);

// The total number of beers of the workers that went home, divided by 200.
// The total is a float, which holds every possible total (at most 2000)
// exactly.
double averageBeers(const BeerCounts& counts);

// The whole report, from its end line to the time of day, exactly as printed.
std::string reportText(double now, const BeerCounts& counts, double lastDeparture);

} // namespace demo
