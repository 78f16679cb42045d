#include "stopped_process.h"

#include "fatal_error.h"
#include "kernel_access.h"
#include "platform/thread_layer.h"

#include <simulation/process.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

namespace sim::detail {

namespace {

// The process whose body runs on the calling thread (or fiber): kept in the
// layer's slot of the calling thread, which is the fiber's own on fibers.
Process* bodyOfThisThread()
{
    return static_cast<Process*>(platform::threadSlot());
}

std::terminate_handler previousHandler = nullptr;

std::string nameOfThisThreadsProcess()
{
    return bodyOfThisThread() != nullptr ? bodyOfThisThread()->getName() : std::string("a process");
}

[[noreturn]] void terminateForStop()
{
    if (std::exception_ptr pending = std::current_exception()) {
        try {
            std::rethrow_exception(pending);
        } catch (const platform::StopRequest&) {
            std::string reason = nameOfThisThreadsProcess() +
                " was destroyed while suspended where it cannot be unwound (inside a destructor or a "
                "noexcept function)";
            fatalError(reason.c_str());
        } catch (...) {
            // Not ours: the handler that was there decides.
        }
    }
    if (previousHandler != nullptr)
        previousHandler();
    std::abort();
}

} // namespace

void enterBody(Process& process)
{
    platform::threadSlot() = &process;
}

void refuseStoppedProcess()
{
    Process* process = bodyOfThisThread();
    if (process == nullptr || !KernelAccess::isStopping(*process))
        return;
    // The count is the process's own: two stopped bodies on one host thread
    // (fibers) each get their one unwinding, as on threads of their own.
    if (++KernelAccess::callsAfterStop(*process) == 1)
        throw platform::StopRequest{};
    std::string reason = process->getName() +
        " went on after its destruction stopped it and will not end (a catch (...) in a body must "
        "rethrow)";
    fatalError(reason.c_str());
}

void installStopTerminateHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = std::set_terminate(terminateForStop); });
}

} // namespace sim::detail
