#pragma once

// The contexts that run process bodies, behind one narrow interface. Two
// backends implement it: operating-system threads (one implementation per
// platform, posix/ and win32/) and fibers, user-space contexts that all run on
// the host thread that drives them (fiber/). A thread object is made by one
// backend and keeps it; every call below goes to that backend.
//
// Every thread keeps a suspend count, as the Windows kernel does:
//   - a new thread starts with count 1 and does not run until resumed;
//   - resumeThread answers the count before the call and lowers a positive
//     count by one; the thread runs when the count reaches 0; 0 is left alone;
//   - suspendThread answers the count before the call and raises it by one; a
//     thread that suspends itself stops inside the call until its count is 0.
// The kernel's hand-over relies on nothing else.

#include <simulation/settings.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace sim::platform {

struct NativeThread;

using ThreadEntry = void (*)(void* argument);

// Thrown inside a suspended thread whose object is being destroyed: the thread
// unwinds out of its suspension without running more model code. The layer
// catches it at the top of the thread.
struct StopRequest {};

// How a new thread is made. The defaults are the system's.
struct ThreadSettings {
    // Stack size in bytes; 0 is the system's default. A size the system
    // cannot use (too small, say) is raised to its minimum.
    std::size_t stackSize = 0;
    // Run the thread on one processor only: the one that the creating thread
    // is tied to when that is a thread of this layer created the same way;
    // else the processor given to the creating (host) thread, the next of the
    // program's allowed processors in turn, so that each host thread's
    // simulation has a processor of its own.
    bool singleProcessor = false;
    // Threads, or fibers on the calling host thread. For a fiber, a stack
    // size of 0 means the fiber default (fiber/machine_context.h).
    ContextBackend backend = ContextBackend::thread;
};

// Creates a thread that will call entry(argument) once resumed. Answers none
// when the system refuses the thread. A backend may make the thread's object
// in `storage` (room for the backend's object, aligned as a pointer, kept
// until destroyThread) instead of allocating it; fibers do.
NativeThread* createSuspendedThread(ThreadEntry entry, void* argument, std::uint32_t& threadId,
                                    const ThreadSettings& settings = {}, void* storage = nullptr);

// The suspend-count operations above. An ended thread answers 0.
int resumeThread(NativeThread& thread);
int suspendThread(NativeThread& thread);

// The hand-over in one call, made by the thread of `self` to another thread:
// lets `target` run, as ProcessThread::resume does (trying again until its
// resume answers 1, or it has ended), and suspends the calling thread as
// suspendThread(self) does; answers the calling thread's count before its
// suspension. The calling thread's count may be raised before the target is
// let run (POSIX does so; Windows, whose suspension of oneself stops at once,
// resumes first and suspends after), so a target that hands straight back
// finds it suspended and need not wait for it.
int handOver(NativeThread& target, NativeThread& self);

// Resumes the thread until the system reports that it had been suspended
// exactly once, waiting (awaitSuspension) before each new try: a resume that
// comes before the thread has suspended itself is never lost, and a count
// above 1 is brought down one try at a time. Answers 1, or 0 once the thread
// has ended. Written once for every platform, over the operations here.
int resumeUntilSuspended(NativeThread& thread);

// Called by a resumer whose resume found the thread still running (or with a
// count above 1) before it tries again. Windows sleeps 10 milliseconds; POSIX
// waits until the thread has suspended itself. Answers false once the thread
// has ended, when trying again would be pointless.
bool awaitSuspension(NativeThread& thread);

// Whether the calling thread is this thread.
bool isCallingThread(const NativeThread& thread);

// Blocks until the thread has ended.
void waitForEnd(NativeThread& thread);

// Ends the thread and releases everything that belongs to it. A thread that is
// suspended, or was never resumed, is woken with a stop request and unwinds
// (StopRequest); the call waits until the thread has ended. Never called by the
// thread on itself.
void destroyThread(NativeThread* thread);

// Ends the program at once with `status`, from any thread: no handlers at
// exit, no static destructors, nothing run on behalf of the other threads,
// which may be suspended anywhere in their bodies. With POSIX threads this is
// std::_Exit. On Windows it is TerminateProcess: std::_Exit ends through
// ExitProcess, which stops the other threads wherever they are and then
// calls every library's end-of-process hooks on this one, and those may
// crash or wait for a lock that a stopped thread held (seen under Wine as an
// exit with a signal instead of the status, about once in 200 runs).
[[noreturn]] void endProgramAtOnce(int status);

// The wait for the end of a run. A thread that started a run (one that is not
// a thread of this layer) blocks in awaitWordChange while `word` still reads
// `value`; the process thread that ends the run changes the word and then
// calls announceWordChange. The waiter may return early and must read the
// word again. With threads this is a plain wait on the word; a layer whose
// process threads run on the waiting thread itself (user-space contexts) must
// go on running them from inside awaitWordChange until the word changes.
// announceWordChange may be called from any thread, also after the waiter has
// returned; it touches nothing but the word, which its caller keeps alive.
void awaitWordChange(std::atomic<std::uint32_t>& word, std::uint32_t value);
void announceWordChange(std::atomic<std::uint32_t>& word);

// The same wait for a run on fibers, whose processes all run on the waiting
// thread: it runs the thread's ready fibers until `word` no longer reads
// `value`. Nothing else can change the word, so when no fiber is ready and
// the word still reads `value`, the run cannot go on: the program ends with
// `nothingCanRun` on standard error and status 70.
void runFibersWhile(std::atomic<std::uint32_t>& word, std::uint32_t value, const char* nothingCanRun);
// The checks of the calling thread's fiber stacks that are made when a run
// on them has ended (fiber/machine_context.h: checkStacksOfThisThread).
void checkFiberStacks();

// One pointer of storage for the calling thread of this layer: per fiber on
// the fiber backend (where a thread_local variable would be shared by all
// the fibers of a host thread), per system thread otherwise.
void*& threadSlot();

// How many main blocks exist at once in the program. A backend may prepare
// for simulations that run side by side on several processors (POSIX sizes
// the process's futex table for them: posix/futex_table.h).
void countSimulationStarted();
void countSimulationEnded();
int simulationsAtOnce();

// A test seam: the next `count` creations are refused as the system would
// refuse them. Used by tests only.
void refuseThreadCreationForTesting(int count);
bool consumeCreationRefusal();

} // namespace sim::platform
