#include <pubs/report.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace demo {

namespace {

void appendFormatted(std::string& text, const char* format, ...)
{
    char buffer[256];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // Every line of the report is far shorter than the buffer.
    if (length > 0)
        text.append(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1));
}

} // namespace

TimeOfDay timeOfDay(double minutesSinceStart)
{
    // Whole hours since the start, and the minutes left over, truncated. The
    // minutes come from the time itself, not from the fraction of t / 60 times
    // 60, which loses whole minutes to rounding: (61 / 60 - 1) * 60 is
    // 0.99999999999999645 and would show 61 minutes as 18:00.
    double wholeHours = std::floor(minutesSinceStart / 60);
    double rest = minutesSinceStart - wholeHours * 60;
    // t / 60 can round up to the next whole hour just below it, or down.
    if (rest < 0) {
        wholeHours -= 1;
        rest += 60;
    } else if (rest >= 60) {
        wholeHours += 1;
        rest -= 60;
    }
    return {startHour + wholeHours, static_cast<int>(rest)};
}

double averageBeers(const BeerCounts& counts)
{
    float total = 0;
    for (int k = 0; k <= maxBeers; ++k)
        total += static_cast<float>(k * counts[static_cast<std::size_t>(k)]);
    return total / averageDivisor;
}

std::string reportText(double now, const BeerCounts& counts, double lastDeparture)
{
    std::string text;
    appendFormatted(text, "End of simulation --- time: %f\n\n\n", now);
    appendFormatted(text, "Histogram:\n");
    appendFormatted(text, " 0  |  1  |  2  |  3  |  4  |  5  |  6  |  7  |  8  |  9  |  10\n");
    appendFormatted(text, "---------------------------------------------------------------\n");
    appendFormatted(text, "%3d | %3d | %3d | %3d | %3d | %3d | %3d | %3d | %3d | %3d | %3d\n\n", counts[0],
                    counts[1], counts[2], counts[3], counts[4], counts[5], counts[6], counts[7], counts[8],
                    counts[9], counts[10]);
    appendFormatted(text, "Prumerne piv na delnika: %.3f\n", averageBeers(counts));
    TimeOfDay last = timeOfDay(lastDeparture);
    appendFormatted(text, "Cas: %.0f:%02d\n", last.hour, last.minutes);
    return text;
}

} // namespace demo
