#pragma once

// The C++ runtime's exception state, one per context.
//
// The runtime keeps, per operating-system thread, the stack of exceptions
// that are caught now (what `throw;` rethrows and std::current_exception
// answers, and what the end of a handler frees) and the count of exceptions
// in flight (std::uncaught_exceptions). Fibers share their host's thread, so
// without help a fiber that switches away inside a handler would leave its
// caught exception on top for the next fiber: that one's `throw;` would
// rethrow it, and its handler's end would free it under the first. Every
// switch therefore saves the state of the context it leaves and installs the
// state of the one it enters, exactly as separate threads would have it.
//
// GCC's and Clang's runtimes (libstdc++, libc++abi; MinGW-w64 too) both give
// each thread the same record through __cxa_get_globals, whose address stays
// the same for the thread's life.

#include <cxxabi.h>

namespace sim::platform::fibers {

// The runtime's per-thread record, as both runtimes lay it out.
struct ExceptionState {
    void* caughtExceptions = nullptr;
    unsigned int uncaughtExceptions = 0;
#if defined(__ARM_EABI_UNWINDER__)
    void* propagatingExceptions = nullptr;
#endif
};

// The calling thread's record.
inline ExceptionState* threadExceptionState()
{
    return reinterpret_cast<ExceptionState*>(abi::__cxa_get_globals());
}

// Saves the thread's record into `leaving` and installs `entering`'s.
inline void exchangeExceptionState(ExceptionState& thread, ExceptionState& leaving, const ExceptionState& entering)
{
    leaving = thread;
    thread = entering;
}

} // namespace sim::platform::fibers
