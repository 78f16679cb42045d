#pragma once

// What watches a run from outside its model: the trace, the driving of a SteppedRun
// an event at a time, and the pacing by the wall clock. A run with none of
// them has no observer (Context::observer is none), so that each hook in the
// scheduling operations costs one test of a pointer; the hooks call out of
// line only when there is one.
//
// Everything here is used by the thread that holds the processor of the run,
// except the pause word, through which a process tells the thread driving a
// SteppedRun that the run has paused (or ended).

#include "context.h"

#include <simulation/activation_kind.h>
#include <simulation/real_time.h>
#include <simulation/trace.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string_view>

// A build of the kernel may leave the hooks out altogether (the benchmark of
// their cost when off compares the two).
#if !defined(SIMULATION_OBSERVATION)
#define SIMULATION_OBSERVATION 1
#endif

namespace sim::detail {

struct Observer {
    // The trace's sink, or none.
    TraceSink* trace = nullptr;
    // The process whose next recorded operation is part of the record just
    // made (a wait's passivation, an interrupt's reactivation), or none.
    const Process* foldNext = nullptr;
    // Set while a sink's record() runs: a scheduling operation then would
    // hand the processor over in the middle of the kernel's own.
    bool recording = false;
    // Set while the watchers of a quantity are told of a value (watched.h):
    // they are told inside the operations of the quantity's object, which a
    // scheduling operation would interrupt half-way, as for a sink.
    bool telling = false;

    // Driven by a SteppedRun: a hand-over to an event later than pauseAfter pauses
    // the run instead, and gives the processor to the driving thread.
    bool driven = false;
    double pauseAfter = std::numeric_limits<double>::infinity();
    // Raised at each pause and at the end of the run.
    std::atomic<std::uint32_t> pauses{0};
    // Events that began since the SteppedRun last resumed the run: hand-overs that
    // did not pause.
    std::uint64_t eventsBegun = 0;

    // Pacing by the wall clock.
    bool paced = false;
    RealTimeOptions realTime;
    double tolerance = 0;
    double wallOrigin = 0;
    double simulatedOrigin = 0;
    RealTimeReport report;

    // The time of the event that runs now: simulated time moves on at a
    // hand-over to a later one.
    double eventTime = 0;

    bool anythingOn() const { return trace != nullptr || driven || paced || telling; }
};

// Whether the run has an observer; always false in a build without the hooks.
inline bool observed(const Context& context)
{
#if SIMULATION_OBSERVATION
    return context.observer != nullptr;
#else
    (void)context;
    return false;
#endif
}

// The value of a record that has none, and the limit of a wait that has none.
inline constexpr double noValue = std::numeric_limits<double>::quiet_NaN();
inline constexpr double noLimit = std::numeric_limits<double>::infinity();

// The run's observer, made when it has none yet (not yet switched on).
Observer& observerOf(Context& context);
// Switches the observer on or off as what it watches says.
void refreshObserver(Context& context);

// Leaves the sink that traces the run naming no run, as the run's context
// goes.
void forgetTraceOf(Context& context);

// The trace's hooks, called only when observed(context), each with the
// simulated time at which the operation began.
void traceOperation(Context& context, double at, TraceOperation operation, const Process* target, double value,
                    std::string_view object = {});
// The same for an operation whose next record about `target` is part of it:
// a wait (its passivation, or its notice at the end of the limit) or an
// interrupt (its reactivation).
void traceFolding(Context& context, double at, TraceOperation operation, const Process& target, double value,
                  std::string_view object = {});
void traceActivation(Context& context, double at, const Process& target, bool reactivate, ActivationKind kind,
                     const Process* reference, bool prior);
// A grant of `units` to `target` by the calling thread's process, at the
// present time of the run the calling thread belongs to (with none, or no
// observer, nothing is recorded).
void traceGrant(const Process& target, double units, std::string_view resource);

// The hand-over from `from`, which holds the processor, to `next`, the
// current process (which may be `from` itself, when its hold left it first at
// a later time). Paces the run when simulated time moves on, and answers
// whether the run pauses here for the thread that drives it (then `from`
// calls pauseForDriver and suspends itself). A hand-over of `from` to itself
// at the same time is no hand-over: it answers false at once.
bool observeHandOver(Context& context, const Process& from, const Process& next);
// The end of `ended`'s body with `next` current: paces as above and answers
// whether the run pauses.
bool observeEndOfBody(Context& context, const Process& next);
// Gives the processor to the driving thread: nobody holds it, and the
// driver is woken.
void pauseForDriver(Context& context);
// Wakes the driver at the end of the run.
void announceRunEnd(Context& context);
// The pacing before the event at `t` runs.
void paceTo(Context& context, double t);

} // namespace sim::detail
