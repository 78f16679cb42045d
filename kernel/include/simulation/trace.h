#pragma once

#include <simulation/config.h>

#include <simulation/activation_kind.h>

#include <cstdint>
#include <string_view>

namespace sim {

class Process;
class Simulation;

namespace detail {
class Context;
struct TraceAccess;
} // namespace detail

// What the kernel did, as its trace tells it.
enum class TraceOperation : std::uint8_t {
    // `process` gave `target` a notice (activate) or a new one in place of
    // its old one (reactivate).
    activate,
    reactivate,
    // The acting process let `value` units of simulated time pass.
    hold,
    // The acting process gave up its notice.
    passivate,
    // The acting process began to wait in `object` (a list, the queue of a
    // resource, or the queues of an event, a store or a level), for at most
    // `value` (infinity: no limit). The passivation or the notice at the end
    // of the limit that the wait makes is part of this record.
    wait,
    // `process` took `target`'s notice away.
    cancel,
    // `process` interrupted `target` with cause `value`; the reactivation it
    // makes is part of this record.
    interrupt,
    // `target` was given `value` units of the resource `object` (by itself
    // as it asked, or by the process whose release served it).
    grant,
    // The body of the acting process returned: it is terminated. The main
    // block's end is the end of the run.
    end,
    // The acting process ended the run (Simulation::stop).
    stop,
};

// The word for an operation in a written trace: "activate", "reactivate",
// "hold", "passivate", "wait", "cancel", "interrupt", "grant", "end", "stop";
// "?" for a value outside the enumeration.
const char* traceOperationName(TraceOperation operation);
// The word for an activation kind in a written trace: "direct", "at",
// "delay", "before", "after"; "?" for any other value.
const char* activationKindName(ActivationKind kind);

// One operation of the kernel. The pointers and the text are valid only for
// the length of the call that hands the record over: a sink that keeps
// anything copies it (names included, which it reads with getName()).
struct TraceRecord {
    // The simulated time at which it happened.
    double time = 0;
    TraceOperation operation = TraceOperation::activate;
    // Who acted: the process whose thread holds the processor; none when the
    // thread that made the main block acted (before the run began, or between
    // the steps of a SteppedRun).
    const Process* process = nullptr;
    // Whom it concerns: the process activated, reactivated, cancelled,
    // interrupted or granted units; the acting process itself for hold,
    // passivate, wait, end and stop.
    const Process* target = nullptr;
    // activate, reactivate: the time of the new notice, or not a number when
    // none was made (before or after a process that has none: the target is
    // passive). hold: the duration. wait: the limit. interrupt: the cause.
    // grant: the units. Not a number for the rest.
    double value = 0;
    // wait: the name of the list waited in (several joined by " | ");
    // grant: the resource's name. Empty for the rest.
    std::string_view object;
    // activate, reactivate: the form of the activation, and for before and
    // after the process beside whose notice the new one was to go (as given:
    // when it had no notice, none was made); prior as given to the
    // activation.
    ActivationKind kind = direct;
    const Process* reference = nullptr;
    bool prior = false;
};

// Where a trace goes: told of each operation of the kernel in the order in
// which they happen, by the thread that holds the processor of the run (so a
// sink needs no lock). record() may not call a scheduling operation or any
// waiting operation: one that acts ends the program with a message on
// standard error and exit status 70, as does an exception that record() lets
// out (the kernel cannot unwind through its own operations).
class TraceSink {
public:
    TraceSink() = default;
    TraceSink(const TraceSink&) = delete;
    TraceSink& operator=(const TraceSink&) = delete;
    // Switches itself off in the run it traces, if any: destroy a sink after
    // its run or switch it off first, from the thread that holds the
    // processor of that run.
    virtual ~TraceSink();

    virtual void record(const TraceRecord& record) = 0;

    // Whether a run sends its operations here now.
    bool tracing() const { return tracedRun_ != nullptr; }

protected:
    // Switches this sink off in the run it traces, as setTrace(run, nullptr)
    // would, whoever calls it.
    void switchOff();

private:
    friend struct detail::TraceAccess;
    detail::Context* tracedRun_ = nullptr;
};

// Sends the operations of `run` from now on to `sink`, or to none (the trace
// off). A trace switched on while the run goes on starts with the next
// operation. A sink traces one run at a time: given to another run, it is
// switched off in the first. Acts only for the thread that holds the
// processor of `run` (its main program or any of its processes, or the thread
// that made the main block before the run began or between the steps of a
// SteppedRun); from any other thread it changes nothing. Answers whether it acted.
//
// Off, the trace costs each scheduling operation one test of a pointer.
bool setTrace(Simulation& run, TraceSink* sink);
// The sink of `run`, or none.
TraceSink* traceOf(const Simulation& run);

} // namespace sim
