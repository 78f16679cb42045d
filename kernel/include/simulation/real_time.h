#pragma once

#include <simulation/config.h>

#include <cstdint>
#include <optional>

namespace sim {

class Simulation;

// The wall clock that paces a run in real time. The default reads the
// system's steady clock and sleeps; a test gives a clock of its own, so that
// nothing it checks depends on how fast the machine is.
class RealTimeClock {
public:
    RealTimeClock() = default;
    RealTimeClock(const RealTimeClock&) = delete;
    RealTimeClock& operator=(const RealTimeClock&) = delete;
    virtual ~RealTimeClock() = default;

    // Seconds from some fixed start, never decreasing.
    virtual double now() = 0;
    // Returns once now() reads `until` or later (at once when it does
    // already).
    virtual void sleepUntil(double until) = 0;

    // The system's steady clock, shared by every run that names none.
    static RealTimeClock& steady();
};

// How a run keeps pace with the wall clock.
struct RealTimeOptions {
    // Wall-clock seconds per unit of simulated time: 0.1 runs ten units a
    // second. It must be greater than 0 and finite.
    double secondsPerUnit = 1;
    // Whether a run that falls behind by more than the tolerance ends: with a
    // message on standard error and exit status 70.
    bool strict = false;
    // The lag, in seconds, that strict pacing allows; none is one unit of
    // simulated time (secondsPerUnit). It must be 0 or more; infinity allows
    // any lag.
    std::optional<double> tolerance = std::nullopt;
    // The clock; none is RealTimeClock::steady(). It must outlive the pacing.
    RealTimeClock* clock = nullptr;
};

// How well a paced run kept up.
struct RealTimeReport {
    // The times the run moved simulated time on while paced, and how many of
    // them came when the wall clock was past their moment already.
    std::uint64_t paced = 0;
    std::uint64_t late = 0;
    // The largest lag of those, in seconds; 0 when none was late.
    double largestLag = 0;
};

// Paces `run` by the wall clock from now on: before simulated time moves on
// to a later event, the run waits until as many seconds have passed since
// this call as the options make of the simulated time passed since it. An
// event that comes due when the wall clock is already past its moment runs
// at once and counts as late (its lag kept for the report); under strict
// pacing a lag beyond the tolerance ends the program instead, with a message
// naming the time, the lag and the tolerance, and exit status 70. Events at
// the same time as the one before, and events at an infinite time, are not
// waited for. Calling it again starts the pacing anew from that moment and
// clears the report.
//
// Acts, and answers true, only for the thread that holds the processor of
// `run` (see setTrace) and for options that hold: secondsPerUnit greater
// than 0 and finite, a tolerance of 0 or more when one is given. Otherwise it
// changes nothing and answers false.
bool startRealTime(Simulation& run, const RealTimeOptions& options);
// Stops the pacing (the report stays). The same thread rule; answers whether
// it acted.
bool stopRealTime(Simulation& run);
// The report of the pacing since it last started: all 0 when it never did.
RealTimeReport realTimeReport(const Simulation& run);

} // namespace sim
