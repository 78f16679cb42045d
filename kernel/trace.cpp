// Switching a run's trace on and off, and the words of a written trace.

#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>
#include <simulation/trace.h>

#include "context.h"
#include "kernel_access.h"
#include "observer.h"

namespace sim {

namespace detail {

struct TraceAccess {
    static Context*& tracedRun(TraceSink& sink) { return sink.tracedRun_; }
};

namespace {

// Breaks the link from both ends: the run's observer stops naming the sink, and the sink stops
// naming the run. A sink that traces no run is left as it is, so calling this again does nothing.
void detach(TraceSink& sink)
{
    Context*& traced = TraceAccess::tracedRun(sink);
    if (traced == nullptr)
        return;
    // The observer is changed only while it still names this very sink, so another sink's trace on
    // the same run is not ended here.
    if (Observer* observer = traced->ownObserver.get(); observer != nullptr && observer->trace == &sink) {
        observer->trace = nullptr;
        observer->foldNext = nullptr;
        refreshObserver(*traced);
    }
    // traced is a reference into the sink, so this clears the sink's own field. A destructor that
    // runs after switchOff() then returns at the first test.
    traced = nullptr;
}

} // namespace

// A context that goes while a sink still names it (its run is over and its
// last process gone) leaves the sink naming none.
void forgetTraceOf(Context& context)
{
    if (Observer* observer = context.ownObserver.get(); observer != nullptr && observer->trace != nullptr)
        TraceAccess::tracedRun(*observer->trace) = nullptr;
}

} // namespace detail

TraceSink::~TraceSink()
{
    detail::detach(*this);
}

void TraceSink::switchOff()
{
    detail::detach(*this);
}

// Answers false when the run has no context, the caller does not hold its processor, or the
// observer is recording. These tests come before any sink is attached or detached, so a refusal
// leaves the present trace going.
bool setTrace(Simulation& run, TraceSink* sink)
{
    detail::Context* context = detail::KernelAccess::contextOf(run);
    if (context == nullptr || !context->callerHoldsProcessor())
        return false;
    detail::Observer& observer = detail::observerOf(*context);
    if (observer.recording)
        return false;
    // Setting the same sink again must not reach the code below, which would reset foldNext and
    // eventTime in the middle of a trace. It also covers none given while none is set.
    if (observer.trace == sink)
        return true;
    // The old sink must forget this context now: forgetTraceOf() clears only the sink that the
    // observer names at the end, so a replaced one would keep a dangling pointer.
    if (observer.trace != nullptr)
        detail::detach(*observer.trace);
    if (sink != nullptr) {
        // A sink names one run at a time; if it was tracing another, that run is left with no
        // trace.
        detail::detach(*sink);
        observer.trace = sink;
        observer.foldNext = nullptr;
        observer.eventTime = time();
        detail::TraceAccess::tracedRun(*sink) = context;
    }
    detail::refreshObserver(*context);
    return true;
}

TraceSink* traceOf(const Simulation& run)
{
    const detail::Context* context = detail::KernelAccess::contextOf(run);
    if (context == nullptr || context->ownObserver == nullptr)
        return nullptr;
    return context->ownObserver->trace;
}

const char* traceOperationName(TraceOperation operation)
{
    switch (operation) {
    case TraceOperation::activate:
        return "activate";
    case TraceOperation::reactivate:
        return "reactivate";
    case TraceOperation::hold:
        return "hold";
    case TraceOperation::passivate:
        return "passivate";
    case TraceOperation::wait:
        return "wait";
    case TraceOperation::cancel:
        return "cancel";
    case TraceOperation::interrupt:
        return "interrupt";
    case TraceOperation::grant:
        return "grant";
    case TraceOperation::end:
        return "end";
    case TraceOperation::stop:
        return "stop";
    }
    // Reached only by a value outside the enumerators, so the caller gets printable text and never
    // a null pointer.
    return "?";
}

const char* activationKindName(ActivationKind kind)
{
    switch (kind) {
    case direct:
        return "direct";
    case at:
        return "at";
    case delay:
        return "delay";
    case before:
        return "before";
    case after:
        return "after";
    }
    return "?";
}

} // namespace sim
