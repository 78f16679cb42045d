#include "stopped_process.h"

#include "context.h"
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

// While the calling thread acts for the destroyer of its stopped process:
// the simulation and the runner to give back. Nothing made meanwhile suspends
// the thread, so on fibers, which share these, no other fiber runs meanwhile.
thread_local Context* actingIn = nullptr;
thread_local Process* destroyerOfActing = nullptr;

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
    if (process == nullptr || !KernelAccess::isStopping(*process) || actingIn != nullptr)
        return;
    if (std::uncaught_exceptions() > 0) {
        std::string reason = process->getName() +
            " was destroyed, and a destructor run as its body unwound made a scheduling call; a stopped body "
            "may not act any more";
        fatalError(reason.c_str());
    }
    // The count is the process's own: two stopped bodies on one host thread
    // (fibers) each get their one unwinding, as on threads of their own.
    if (++KernelAccess::callsAfterStop(*process) == 1)
        throw platform::StopRequest{};
    std::string reason = process->getName() +
        " went on after its destruction stopped it and will not end (a catch (...) in a body must "
        "rethrow)";
    fatalError(reason.c_str());
}

Process* stoppedBodyOfThisThread()
{
    Process* process = bodyOfThisThread();
    return process != nullptr && KernelAccess::isStopping(*process) ? process : nullptr;
}

bool beginActingForDestroyer()
{
    Process* process = bodyOfThisThread();
    if (process == nullptr || actingIn != nullptr || !KernelAccess::isStopping(*process))
        return false;
    Context* context = KernelAccess::contextOf(*process);
    if (context == nullptr || boundContext() != context)
        return false;
    // The destroyer waits for this thread to end, so the processor is this
    // thread's to use until then; the destroyer gets it back unchanged.
    actingIn = context;
    destroyerOfActing = context->runner;
    context->runner = process;
    return true;
}

void endActingForDestroyer()
{
    if (actingIn == nullptr)
        return;
    actingIn->runner = destroyerOfActing;
    actingIn = nullptr;
    destroyerOfActing = nullptr;
}

void installStopTerminateHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = std::set_terminate(terminateForStop); });
}

} // namespace sim::detail
