#pragma once

// What the kernel does for the records of processes (process_handle.h): the
// end of a body told to those who wait for it, a destroyed process
// forgotten by its owner, and the destruction of owned processes.

#include <simulation/process_handle.h>

namespace sim {
class Process;
}

namespace sim::detail {

class Context;

// The body of p has returned: marks it, wakes those waiting for it right
// behind the current process, and hands an owned process to its context's
// reaper. Called on p's own thread, which holds the processor.
void bodyEnded(Process& p, ProcessRecord& record, Context* context);

// p is being destroyed: those still waiting for its end are woken (as for
// the destroyer), its owner forgets it, and the record keeps no process.
void processGone(Process& p, ProcessRecord& record);

// A wait for the end of the process of `record` is about to begin on a
// thread of a run: a process of another simulation (one that has been
// scheduled there) ends the program with a message and exit status 70,
// since its end would be told on that run's thread and could not wake this
// one.
void checkEndOfThisRun(const ProcessRecord& record);

// An operation that would hold, passivate or suspend the process that is
// deleting ended owned processes (their destructors run in it, with
// `context.reaping` set) ends the program with a message and exit status 70.
[[noreturn]] void refuseSchedulingWhileReaping(const Context& context);

} // namespace sim::detail
