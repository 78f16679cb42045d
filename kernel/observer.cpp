// The hooks through which the trace, a SteppedRun's driver and the real-time pacing
// follow a run (observer.h). Each is called only when the run has an
// observer.

#include "observer.h"

#include "fatal_error.h"
#include "notice_set.h"
#include "platform/thread_layer.h"

#include <simulation/event_notice.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace sim::detail {

namespace {

[[noreturn]] void operationInsideRecord(const Observer& observer)
{
    // With both flags set the sink's message is given, since a record may be delivered while
    // watchers are being told.
    if (observer.telling && !observer.recording)
        fatalError("a watcher of a quantity made a scheduling or waiting operation as it was told of a value; a "
                   "watcher may only take note of what it is told");
    fatalError("a trace sink's record() made a scheduling or waiting operation; a sink may only write down "
               "what it is told");
}

// The present simulated time of the run: its first notice's, or, with none,
// the time at which the last one left.
double presentTime(const Context& context)
{
    const EventNotice* first = context.notices != nullptr ? context.notices->firstNotice() : nullptr;
    return first != nullptr ? first->evtime() : context.idleSince;
}

void deliver(Observer& observer, const TraceRecord& record)
{
    // While this is set, a trace hook or hand-over reached from inside record() ends in
    // operationInsideRecord. It needs no reset on the exception paths, because both end the
    // program.
    observer.recording = true;
    try {
        observer.trace->record(record);
    } catch (const std::exception& e) {
        std::string reason = std::string("a trace sink let an exception out of record(): ") + e.what();
        fatalError(reason.c_str());
    } catch (...) {
        fatalError("a trace sink let an exception out of record()");
    }
    observer.recording = false;
}

// Whether the record about `target` is the one that the record before it
// announced as part of itself; the announcement is used up either way.
bool folded(Observer& observer, const Process* target)
{
    const Process* fold = observer.foldNext;
    // Cleared before the comparison, so a record about another process also uses the announcement
    // up and a later record about the announced one is not swallowed.
    observer.foldNext = nullptr;
    return fold != nullptr && fold == target;
}

// The record's common part.
TraceRecord recordOf(const Context& context, double at, TraceOperation operation, const Process* target,
                     double value, std::string_view object)
{
    TraceRecord record;
    record.time = at;
    record.operation = operation;
    record.process = context.runner;
    record.target = target;
    record.value = value;
    record.object = object;
    return record;
}

// Whether the hand-over to the event at `t` pauses the run; when it does
// not, the event begins (paced first).
bool beginOrPause(Context& context, Observer& observer, double t)
{
    // An event exactly at pauseAfter still runs. A pause returns before pacing, eventTime and
    // eventsBegun are touched, so the event does not count as begun.
    if (observer.driven && t > observer.pauseAfter)
        return true;
    // Events at one simulated time are paced once: after the first, t equals eventTime and the
    // wait is skipped.
    if (observer.paced && t > observer.eventTime)
        paceTo(context, t);
    observer.eventTime = t;
    ++observer.eventsBegun;
    return false;
}

} // namespace

Observer& observerOf(Context& context)
{
    if (context.ownObserver == nullptr)
        context.ownObserver = std::make_unique<Observer>();
    return *context.ownObserver;
}

void refreshObserver(Context& context)
{
    // Only the pointer tested by observed() changes. The Observer stays in ownObserver when
    // switched off, so its settings and counts survive.
    Observer* own = context.ownObserver.get();
    context.observer = own != nullptr && own->anythingOn() ? own : nullptr;
}

void traceOperation(Context& context, double at, TraceOperation operation, const Process* target, double value,
                    std::string_view object)
{
    Observer& observer = *context.observer;
    if (observer.recording || observer.telling)
        operationInsideRecord(observer);
    // folded() has to stand first: it uses up the announcement even when there is no sink, so none
    // is left over for a sink set later.
    if (folded(observer, target) || observer.trace == nullptr)
        return;
    deliver(observer, recordOf(context, at, operation, target, value, object));
}

void traceFolding(Context& context, double at, TraceOperation operation, const Process& target, double value,
                  std::string_view object)
{
    Observer& observer = *context.observer;
    if (observer.recording || observer.telling)
        operationInsideRecord(observer);
    // A folding operation is recorded in its own right, so an announcement still pending is
    // dropped rather than matched against it.
    observer.foldNext = nullptr;
    if (observer.trace == nullptr)
        return;
    deliver(observer, recordOf(context, at, operation, &target, value, object));
    observer.foldNext = &target;
}

void traceActivation(Context& context, double at, const Process& target, bool reactivate, ActivationKind kind,
                     const Process* reference, bool prior)
{
    Observer& observer = *context.observer;
    if (observer.recording || observer.telling)
        operationInsideRecord(observer);
    if (folded(observer, &target) || observer.trace == nullptr)
        return;
    // An idle target has no event time, so its value is noValue, a NaN, which compares unequal
    // even to itself.
    TraceRecord record = recordOf(context, at, reactivate ? TraceOperation::reactivate : TraceOperation::activate,
                                  &target, target.idle() ? noValue : target.evtime(), {});
    record.kind = kind;
    record.reference = kind == before || kind == after ? reference : nullptr;
    record.prior = prior;
    deliver(observer, record);
}

void traceGrant(const Process& target, double units, std::string_view resource)
{
    Context* context = boundContext();
    if (context == nullptr || !observed(*context))
        return;
    traceOperation(*context, presentTime(*context), TraceOperation::grant, &target, units, resource);
}

bool observeHandOver(Context& context, const Process& from, const Process& next)
{
    Observer& observer = *context.observer;
    if (observer.recording || observer.telling)
        operationInsideRecord(observer);
    // For example, with eventTime 5, a process that holds for 0 and stays first has t = 5 and goes
    // on without a new event being counted; at t = 6 it begins one.
    const double t = next.evtime();
    // The same process again at the same time has not given up the processor.
    if (&next == &from && !(t > observer.eventTime))
        return false;
    return beginOrPause(context, observer, t);
}

bool observeEndOfBody(Context& context, const Process& next)
{
    // Unlike observeHandOver, this has no exception for an unchanged time: the next process is
    // another one, so its event counts even at the same time.
    Observer& observer = *context.observer;
    return beginOrPause(context, observer, next.evtime());
}

void pauseForDriver(Context& context)
{
    // Cleared before the release increment, so that a driver which reads the new count with
    // acquire order also sees that nobody holds the processor. The wake comes last, when the word
    // has already changed.
    context.runner = nullptr;
    Observer& observer = *context.ownObserver;
    observer.pauses.fetch_add(1, std::memory_order_release);
    platform::announceWordChange(observer.pauses);
}

void announceRunEnd(Context& context)
{
    Observer& observer = *context.ownObserver;
    observer.pauses.fetch_add(1, std::memory_order_release);
    platform::announceWordChange(observer.pauses);
}

void paceTo(Context& context, double t)
{
    Observer& observer = *context.ownObserver;
    // With wallOrigin 100, simulatedOrigin 10 and secondsPerUnit 0.5, the event at t = 14 is due
    // at 100 + 4 * 0.5 = 102. Reckoning from the origins each time keeps delays from adding up.
    const double target = observer.wallOrigin + (t - observer.simulatedOrigin) * observer.realTime.secondsPerUnit;
    // A moment that no clock can reach is not waited for.
    if (!std::isfinite(target))
        return;
    ++observer.report.paced;
    RealTimeClock& clock = *observer.realTime.clock;
    const double now = clock.now();
    if (!(now > target)) {
        clock.sleepUntil(target);
        return;
    }
    // Due at 102 and reached at 102.3, the event is 0.3 s late. It enters the report even within
    // the tolerance; only a strict run with, say, a tolerance of 0.2 ends here.
    const double lag = now - target;
    ++observer.report.late;
    observer.report.largestLag = std::max(observer.report.largestLag, lag);
    if (observer.realTime.strict && lag > observer.tolerance) {
        std::string reason = "the run fell behind real time: the event at time " + timeText(t) + " came " +
            std::to_string(lag) + " s late, more than the tolerance of " + std::to_string(observer.tolerance) +
            " s";
        fatalError(reason.c_str());
    }
}

} // namespace sim::detail
