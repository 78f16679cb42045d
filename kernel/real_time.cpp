// Pacing a run by the wall clock: the options, the report and the system's
// steady clock. The pacing itself is done at each hand-over (observer.cpp).

#include <simulation/main_block.h>
#include <simulation/real_time.h>
#include <simulation/sequencing_set.h>

#include "context.h"
#include "kernel_access.h"
#include "observer.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace sim {

namespace {

class SteadyClock final : public RealTimeClock {
public:
    double now() override
    {
        // Seconds from the steady clock's arbitrary start, so only differences between readings
        // mean anything.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void sleepUntil(double until) override
    {
        // In pieces of at most an hour, so that no duration overflows the
        // clock's count, however far off the moment is.
        constexpr double longestPiece = 3600;
        for (;;) {
            // Measured anew for each piece, so a late wake-up does not add up: 9000 seconds are
            // slept as about 3600, 3600 and 1800.
            const double left = until - now();
            // Written as a negation so that a NaN ends the wait too.
            if (!(left > 0))
                return;
            std::this_thread::sleep_for(std::chrono::duration<double>(left < longestPiece ? left : longestPiece));
        }
    }
};

} // namespace

RealTimeClock& RealTimeClock::steady()
{
    static SteadyClock clock;
    return clock;
}

bool startRealTime(Simulation& run, const RealTimeOptions& options)
{
    detail::Context* context = detail::KernelAccess::contextOf(run);
    if (context == nullptr || !context->callerHoldsProcessor())
        return false;
    // Refuses zero, negative, NaN and infinite rates.
    if (!(options.secondsPerUnit > 0) || !std::isfinite(options.secondsPerUnit))
        return false;
    // The default tolerance is the wall time of one simulated unit: 0.5 seconds at 0.5 seconds per
    // unit. An explicit 0 is accepted.
    const double tolerance = options.tolerance.has_value() ? *options.tolerance : options.secondsPerUnit;
    if (!(tolerance >= 0))
        return false;
    detail::Observer& observer = detail::observerOf(*context);
    if (observer.recording)
        return false;
    observer.realTime = options;
    if (observer.realTime.clock == nullptr)
        observer.realTime.clock = &RealTimeClock::steady();
    observer.tolerance = tolerance;
    observer.report = {};
    // The simulated and the wall origin are taken together, as the pair that later moments are
    // measured from; a repeated start takes a new pair and an empty report.
    observer.simulatedOrigin = time();
    observer.eventTime = observer.simulatedOrigin;
    observer.wallOrigin = observer.realTime.clock->now();
    observer.paced = true;
    detail::refreshObserver(*context);
    return true;
}

bool stopRealTime(Simulation& run)
{
    detail::Context* context = detail::KernelAccess::contextOf(run);
    if (context == nullptr || !context->callerHoldsProcessor())
        return false;
    // A run without an observer was never paced, which counts as stopped.
    if (context->ownObserver != nullptr) {
        // Only the flag is cleared; the report stays readable after the stop.
        context->ownObserver->paced = false;
        detail::refreshObserver(*context);
    }
    return true;
}

RealTimeReport realTimeReport(const Simulation& run)
{
    const detail::Context* context = detail::KernelAccess::contextOf(run);
    if (context == nullptr || context->ownObserver == nullptr)
        return {};
    return context->ownObserver->report;
}

} // namespace sim
