#pragma once

// What happens to a process whose destruction has stopped its thread while
// the body was suspended: the body unwinds (the thread layer's stop request)
// and may run no model code and hand the processor to nobody afterwards.

#include <simulation/acting_for_destroyer.h>

namespace sim {
class Process;
}

namespace sim::detail {


// Records that the calling thread runs the body of `process`.
void enterBody(Process& process);

// Called by every scheduling operation that the calling thread may not make
// at once as the process holding the processor. When the calling thread's
// process has been stopped, its first such call unwinds once more with the
// stop request; a body that swallows that too will not end, so its next call
// ends the program with a message and status 70. The calls are counted per
// process, on fibers as on threads. A call made from a destructor while the
// stop request unwinds the body could not be unwound once more (that would
// end the program as a throw from a destructor): it ends the program with a
// message that says so, and status 70. A call made while acting for the
// destroyer is the destroyer's and goes on.
void refuseStoppedProcess();

// The process of the calling thread when it is a stopped body, else none.
Process* stoppedBodyOfThisThread();

// Installs, once per program, a terminate handler that recognises a stop
// request that could not unwind (the process was suspended inside a
// destructor or a noexcept function) and ends with a message of its own and
// status 70; any other reason goes to the handler that was there before.
void installStopTerminateHandler();

} // namespace sim::detail
