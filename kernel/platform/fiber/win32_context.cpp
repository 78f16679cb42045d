// Contexts on Windows: the system's fibers. The host thread becomes a fiber
// itself on first use (unless it already is one). Each fiber's stack is the
// system's, reserved at the size asked for, with the system's own guard page:
// an overrun raises a stack overflow, which ends the program.

#include "machine_context.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <new>

namespace sim::platform::fibers {

struct MachineContext {
    LPVOID fiber = nullptr;
    // The host thread was made a fiber here, and is made a thread again.
    bool converted = false;
    std::size_t size = 0;
    ContextBody body = nullptr;
    void* argument = nullptr;
};

namespace {

thread_local MachineContext* hostOfThisThread = nullptr;
thread_local MachineContext* runningContext = nullptr;
thread_local MachineContext* retiredContext = nullptr;

// Run by a context each time it runs again: deletes the one that ended.
void finishSwitch()
{
    if (retiredContext != nullptr) {
        MachineContext* retired = retiredContext;
        retiredContext = nullptr;
        deleteContext(retired);
    }
}

void WINAPI entry(LPVOID argument)
{
    auto& self = *static_cast<MachineContext*>(argument);
    finishSwitch();
    self.body(self.argument);
    // A body never returns (it retires its context instead).
    std::abort();
}

// The running fiber of a thread that already is one. The compiler's bounds
// check misreads the header's read of the thread's information block.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
LPVOID currentFiber()
{
    return GetCurrentFiber();
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

std::size_t roundUpToPages(std::size_t bytes)
{
    constexpr std::size_t page = 4096;
    return (bytes + page - 1) / page * page;
}

} // namespace

MachineContext& hostContext()
{
    if (hostOfThisThread == nullptr) {
        auto* host = new MachineContext;
        if (IsThreadAFiber()) {
            host->fiber = currentFiber();
        } else {
            host->fiber = ConvertThreadToFiber(nullptr);
            host->converted = host->fiber != nullptr;
        }
        hostOfThisThread = host;
        runningContext = host;
    }
    return *hostOfThisThread;
}

void releaseHostContext()
{
    if (hostOfThisThread != nullptr && hostOfThisThread->converted)
        ConvertFiberToThread();
    delete hostOfThisThread;
    hostOfThisThread = nullptr;
    runningContext = nullptr;
}

MachineContext* createContext(std::size_t stackSize, ContextBody body, void* argument)
{
    hostContext();
    auto* context = new (std::nothrow) MachineContext;
    if (context == nullptr)
        return nullptr;
    context->size = roundUpToPages(stackSize < minimumStackSize() ? minimumStackSize() : stackSize);
    context->body = body;
    context->argument = argument;
    // Committed a page at a time as the body goes deeper; reserved in full.
    context->fiber = CreateFiberEx(0, context->size, 0, entry, context);
    if (context->fiber == nullptr) {
        delete context;
        return nullptr;
    }
    return context;
}

void deleteContext(MachineContext* context)
{
    if (context == nullptr)
        return;
    if (context->fiber != nullptr)
        DeleteFiber(context->fiber);
    delete context;
}

void switchContext(MachineContext& from, MachineContext& to)
{
    (void)from;
    runningContext = &to;
    SwitchToFiber(to.fiber);
    runningContext = &from;
    finishSwitch();
}

void switchAndRetire(MachineContext& from, MachineContext& to)
{
    // A fiber cannot delete itself: the next one deletes it.
    retiredContext = &from;
    runningContext = &to;
    SwitchToFiber(to.fiber);
    std::abort();
}

std::size_t stackSizeOf(const MachineContext& context)
{
    return context.size;
}

std::size_t defaultStackSize()
{
    return 64 * 1024;
}

std::size_t minimumStackSize()
{
    return 16 * 1024;
}

void runningStackForTesting(char*& lowest, std::size_t& size)
{
    lowest = nullptr;
    size = 0;
    if (runningContext == nullptr || runningContext == hostOfThisThread)
        return;
    // The whole reservation, which the system rounds up to its granularity.
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    lowest = reinterpret_cast<char*>(low);
    size = high - low;
}

void limitGuardedStacksForTesting(std::size_t)
{
    // Every Windows fiber stack has the system's guard page.
}

} // namespace sim::platform::fibers
