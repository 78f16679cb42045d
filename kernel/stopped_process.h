#pragma once

// What happens to a process whose destruction has stopped its thread while
// the body was suspended: the body unwinds (the thread layer's stop request)
// and may run no model code and hand the processor to nobody afterwards.

namespace sim {
class Process;
}

namespace sim::detail {


// Records that the calling thread runs the body of `process`.
void enterBody(Process& process);

// Called at the start of every scheduling operation. When the calling
// thread's process has been stopped, the first such call unwinds once more
// with the stop request; a body that swallows that too will not end, so the
// next call ends the program with a message and status 70. A call made from
// a destructor while the stop request unwinds the body could not be unwound
// once more (that would end the program as a throw from a destructor): it
// ends the program with a message that says so, and status 70. A call made
// while acting for the destroyer is the destroyer's and goes on.
void refuseStoppedProcess();

// While the body of a destroyed process unwinds, its destroyer holds the
// processor and waits for the unwinding to end: the destructors of the
// body's locals run on the stopped thread in the destroyer's stead. What they
// do to the waiting objects and resources must still take effect: an event,
// store, level or priority resource made in the body ends the waits on it as
// it goes, and a release, a trigger, a put or a get that a destructor makes
// serves as it would for the destroyer. Each such operation brackets its work
// with these two: on a stopped body's thread the scheduling operations then
// act for the simulation as the destroyer would, and, since the destroyer
// keeps the processor, they hand it to nobody. begin answers whether it
// began (on any other thread, or when already begun, it changes nothing);
// end, called once for each begin that answered true, gives the processor
// back to the destroyer unchanged. Nothing between them may suspend the
// thread (a wait then ends the run, as a wait from a thread that is not the
// current process's does). The two, beginActingForDestroyer() and
// endActingForDestroyer(), are declared in <simulation/wait_entry.h>, whose
// ActingForDestroyer makes the bracket inline in the waiting objects.

// The process of the calling thread when it is a stopped body, else none.
Process* stoppedBodyOfThisThread();

// Installs, once per program, a terminate handler that recognises a stop
// request that could not unwind (the process was suspended inside a
// destructor or a noexcept function) and ends with a message of its own and
// status 70; any other reason goes to the handler that was there before.
void installStopTerminateHandler();

} // namespace sim::detail
