// Contexts on Windows: the system's fibers. The host thread becomes a fiber
// itself on first use (unless it already is one). Each stack is a system
// fiber's, reserved at the size asked for, with the system's own guard page;
// code for Windows probes every page of a large frame (__chkstk), so an
// overrun always meets the guard and raises a stack overflow. While a fiber
// runs, that ends the program with the overrun message and status 70.

#include "../../fatal_error.h"
#include "../thread_layer.h"
#include "fiber_thread.h"
#include "machine_context.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

namespace sim::platform::fibers {

namespace {

struct Host {
    ContextRecord record;
    Stack stack;
    // The host thread was made a fiber here, and is made a thread again.
    bool converted = false;
};

thread_local constinit Host* hostOfThisThread = nullptr;
thread_local constinit Stack* retiredStack = nullptr;

// Run by a context each time it runs again: deletes the stack that retired.
void finishSwitch()
{
    if (Stack* retired = retiredStack) {
        retiredStack = nullptr;
        deleteStack(retired);
    }
}

void WINAPI entry(LPVOID argument)
{
    auto& self = *static_cast<Stack*>(argument);
    finishSwitch();
    runWorker(self);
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

// Runs on what is left of the overrun stack: writes the message with the
// system's own calls and ends the program at once.
LONG WINAPI onException(EXCEPTION_POINTERS* exception)
{
    FiberThread* fiber = runningFiber;
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW || fiber == nullptr ||
        fiber->stack == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    char text[256];
    std::size_t bytes = fiber->stack->asked;
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + bytes % 10);
        bytes /= 10;
    } while (bytes != 0 && count < 24);
    std::size_t length = 0;
    auto append = [&](const char* part) {
        for (; *part != '\0' && length < sizeof text; ++part)
            text[length++] = *part;
    };
    append("simulation: a process body overran its fiber stack of ");
    while (count > 0 && length < sizeof text)
        text[length++] = digits[--count];
    append(" bytes (a larger stackSize in the simulation's Settings or the process's ProcessSettings gives more)\n");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
    endProgramAtOnce(detail::fatalExitStatus);
}

std::once_flag exceptionHandlerAdded;

} // namespace

ContextRecord& hostRecord()
{
    if (hostOfThisThread == nullptr) {
        auto* host = new Host;
        if (IsThreadAFiber()) {
            host->record.point = currentFiber();
        } else {
            host->record.point = ConvertThreadToFiber(nullptr);
            host->converted = host->record.point != nullptr;
        }
        host->record.stack = &host->stack;
        std::call_once(exceptionHandlerAdded, [] { AddVectoredExceptionHandler(1, onException); });
        hostOfThisThread = host;
    }
    return hostOfThisThread->record;
}

void releaseHost()
{
    Host* host = hostOfThisThread;
    if (host == nullptr)
        return;
    if (host->converted)
        ConvertFiberToThread();
    delete host;
    hostOfThisThread = nullptr;
}

Stack* createStack(std::size_t size)
{
    auto* stack = new (std::nothrow) Stack;
    if (stack == nullptr)
        return nullptr;
    stack->asked = size < minimumStackSize() ? minimumStackSize() : size;
    stack->size = roundUpToPages(stack->asked);
    stack->guarded = true;
    // Committed a page at a time as the body goes deeper; reserved in full.
    stack->idle.point = CreateFiberEx(0, stack->size, 0, entry, stack);
    if (stack->idle.point == nullptr) {
        delete stack;
        return nullptr;
    }
    stack->idle.stack = stack;
    return stack;
}

void deleteStack(Stack* stack)
{
    if (stack == nullptr)
        return;
    if (stack->idle.point != nullptr)
        DeleteFiber(stack->idle.point);
    delete stack;
}

void checkLeftStack(const Stack&)
{
    // Every stack has the system's guard page.
}

void checkStacksOfThisThread()
{
}

void switchContext(ContextRecord& from, ContextRecord& to)
{
    (void)from;
    SwitchToFiber(to.point);
    finishSwitch();
}

void switchAndRetire(Stack& stack, ContextRecord& to)
{
    // A fiber cannot delete itself: the next one deletes it.
    retiredStack = &stack;
    SwitchToFiber(to.point);
    std::abort();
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
    if (runningFiber == nullptr)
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
