#pragma once

// A machine context with a stack of its own, and the switch between two
// contexts on one host thread. One implementation per platform:
// posix_context.cpp (Boost.Context's fcontext, with stacks of our own) and
// win32_context.cpp (the system's fibers).

#include <cstddef>

namespace sim::platform::fibers {

struct MachineContext;

// The body of a context. It never returns: a context ends by switching away
// for the last time with switchAndRetire.
using ContextBody = void (*)(void* argument);

// The calling host thread's own context, made on first use and kept until
// releaseHostContext.
MachineContext& hostContext();
void releaseHostContext();

// A context that will call body(argument) at the first switch to it, on a
// stack of stackSize usable bytes. Answers none when the system refuses the
// stack.
MachineContext* createContext(std::size_t stackSize, ContextBody body, void* argument);

// Releases a context that is not running (never started, or parked).
void deleteContext(MachineContext* context);

// Switches from `from` (the running context) to `to`; returns when some
// context switches back to `from`.
void switchContext(MachineContext& from, MachineContext& to);

// The last switch of the running context `from`: it is deleted as soon as
// `to` runs.
[[noreturn]] void switchAndRetire(MachineContext& from, MachineContext& to);

// The usable size of the context's stack, as made.
std::size_t stackSizeOf(const MachineContext& context);

// Stack sizes: the default of a fiber (a size of 0), and the least one.
std::size_t defaultStackSize();
std::size_t minimumStackSize();

// The usable stack of the running context: its lowest address and its size
// (none on a host). A test seam, for the tests of overrun detection.
void runningStackForTesting(char*& lowest, std::size_t& size);
// A test seam: at most this many stacks get a guard page from now on.
void limitGuardedStacksForTesting(std::size_t count);

} // namespace sim::platform::fibers
