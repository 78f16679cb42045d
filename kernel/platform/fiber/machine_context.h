#pragma once

// Machine contexts and their stacks, and the switch between two contexts on
// one host thread. One implementation per platform: posix_context.cpp
// (Boost.Context's fcontext switch over stacks of our own) and
// win32_context.cpp (the system's fibers).
//
// A stack carries a worker: a loop (runWorker, fiber_thread.cpp) that runs
// one fiber's body after another. While no fiber uses the stack its worker
// waits at the stack's idle record; a fiber that is given the stack takes
// that record's resume point as its own, so the first switch to the fiber
// continues the worker, which then runs the fiber's body.

#include "sanitizers.h"

#include <cstddef>
#include <cstdint>

// On POSIX, without a sanitizer to tell of each switch, the switch is made
// inline where it is called: one call fewer on the way to the other stack.
#if !defined(_WIN32) && !defined(SIMULATION_ADDRESS_SANITIZER) && !defined(SIMULATION_THREAD_SANITIZER)
#define SIMULATION_INLINE_SWITCH 1
#include <boost/context/detail/fcontext.hpp>
#endif

namespace sim::platform::fibers {

struct Stack;

// Where a context goes on when it is switched to, and what a switch away
// from it checks. A fiber keeps its record inline; the host has one of its
// own.
struct ContextRecord {
    // The resume point: Boost.Context's fcontext_t (the saved stack pointer)
    // on POSIX, the system's fiber on Windows.
    void* point = nullptr;
    // The stack, for the sanitizers and for the checks; none for a host.
    Stack* stack = nullptr;
    // The least stack pointer a context may switch away with (the usable low
    // end and a margin); none for a host.
    char* lowestPoint = nullptr;
    // The stack has no guard: its canary is checked at every switch away.
    bool canary = false;
};

struct FiberThread;

// A stack and the worker on it.
struct Stack {
    // Where the worker waits while no fiber uses the stack.
    ContextRecord idle;
    // The fiber whose body the worker runs, or runs next.
    FiberThread* job = nullptr;
    // The next idle stack of the same size, in the host's pool.
    Stack* nextIdle = nullptr;
    // The usable stack: [lowest, lowest + size), at least `asked` bytes.
    char* lowest = nullptr;
    std::size_t size = 0;
    // The size asked for (raised to the least size), by which idle stacks
    // are reused and which messages name.
    std::size_t asked = 0;
    // An inaccessible guard region lies below `lowest`.
    bool guarded = false;
#if !defined(_WIN32)
    // The slab that the stack's slot belongs to, and the slot's number.
    struct Slab* slab = nullptr;
    std::size_t slot = 0;
    // What the sanitizers need to follow the switches (see posix_context.cpp).
    const void* sanitizerBottom = nullptr;
    std::size_t sanitizerSize = 0;
    void* fakeStack = nullptr;
    void* tsanFiber = nullptr;
#endif
};

// The host thread's own context record, made on first use; releaseHost lets
// it go (when the host has no fiber left).
ContextRecord& hostRecord();
void releaseHost();

// A stack of at least `size` usable bytes (and at least minimumStackSize;
// less than a page more) whose worker has not started: its idle record
// starts the worker at the first switch to it. Answers none when the system
// refuses the memory. Called on the host thread that will run it.
Stack* createStack(std::size_t size);
// Releases a stack whose worker is idle or never started. Called by the host
// thread that made it, never on the stack itself.
void deleteStack(Stack* stack);
// Whether a stack that its fiber has left is sound for reuse: an unguarded
// stack whose overrun went past its canary is not, and the run ends with a
// message (status 70). Called when a body has ended on the stack.
void checkLeftStack(const Stack& stack);
// The same check for every stack that the calling host thread has in use,
// made when a run on it has ended.
void checkStacksOfThisThread();

// Switches from `from` (the running context) to `to`; returns when some
// context switches back to `from`. After the switch, the context that
// switched here is checked for an overrun of its stack (switchContext
// ends the run with a message and status 70 when it finds one).
#if !defined(_WIN32)
// A stack whose worker has retired, deleted by the context that runs next.
extern thread_local constinit Stack* retiredStack;
// What a context does after a switch to it when there is more to do than
// record where the context that switched here stopped: delete a retired
// stack, check an unguarded stack's canary, end the run at an overrun.
void afterSwitch(ContextRecord* left, void* point);
#endif

#if defined(SIMULATION_INLINE_SWITCH)
inline void switchContext(ContextRecord& from, ContextRecord& to)
{
    boost::context::detail::transfer_t transfer = boost::context::detail::jump_fcontext(to.point, &from);
    auto* left = static_cast<ContextRecord*>(transfer.data);
    if (retiredStack != nullptr || left->canary ||
        reinterpret_cast<std::uintptr_t>(transfer.fctx) < reinterpret_cast<std::uintptr_t>(left->lowestPoint)) {
        afterSwitch(left, transfer.fctx);
        return;
    }
    left->point = transfer.fctx;
}
#else
void switchContext(ContextRecord& from, ContextRecord& to);
#endif

// The last switch away from a stack's worker: the stack is deleted as soon
// as `to` runs.
[[noreturn]] void switchAndRetire(Stack& stack, ContextRecord& to);

// The worker's loop (fiber_thread.cpp): what a stack's context runs from its
// first switch on. It never returns: the worker retires its stack instead.
[[noreturn]] void runWorker(Stack& stack);

// Stack sizes: the default of a fiber (a size of 0), and the least one.
std::size_t defaultStackSize();
std::size_t minimumStackSize();

// The usable stack of the running context: its lowest address and its size
// (none on a host). A test seam, for the tests of overrun detection.
void runningStackForTesting(char*& lowest, std::size_t& size);
// A test seam: at most this many stacks get a guard from now on.
void limitGuardedStacksForTesting(std::size_t count);

} // namespace sim::platform::fibers
