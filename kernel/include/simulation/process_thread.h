#pragma once

#include <simulation/config.h>

#include <cstddef>
#include <cstdint>

namespace sim {

namespace platform {
struct NativeThread;
}

// What runs the body of each process: an operating-system thread of its own
// (the default), or a fiber, a user-space context on the host thread that
// runs the simulation.
enum class ContextBackend { thread, fiber };

// Owns one thread (an operating-system thread, or a fiber: see
// setContextBackend), created suspended, that runs run() once.
// The kernel builds its hand-over on three primitives: create the thread
// suspended (start), let it run (resume) and stop the calling thread (suspend).
class ProcessThread {
public:
    ProcessThread() = default;
    ProcessThread(const ProcessThread&) = delete;
    ProcessThread& operator=(const ProcessThread&) = delete;
    // Ends the thread if there is one: a suspended thread is stopped where it
    // stands and unwinds without running more of its body; the destructor
    // waits for it, so no thread outlives its object.
    virtual ~ProcessThread();

    // Creates the thread, suspended once. When the system refuses the thread
    // there is none, and resume() and suspend() answer 0.
    void start();

    // Lets the suspended thread run. Returns only after it has taken the thread
    // from suspended to running once, so a resume that comes before the thread
    // has suspended itself waits for it and is never lost. Answers 1, or 0 when
    // there is no thread to resume (none, ended, or the calling thread itself).
    int resume();

    // Raises the thread's suspend count and answers the count before the call.
    // Called by a thread on itself, it returns only once another thread has
    // resumed it. Answers 0 when there is no thread.
    int suspend();

    // resume() of next followed by suspend() of this thread, in one step:
    // called by this thread on itself, it returns only once another thread
    // has resumed it. The layer may count this thread as suspended before
    // next runs, so that a next that hands straight back need not wait for
    // this thread to stop. Called from any other thread (or with either
    // thread missing) it is exactly resume() then suspend(). Answers what
    // suspend() answers.
    int handOver(ProcessThread& next);

    // Blocks the calling thread until this thread has ended (at once if none).
    void waitForEnd();

    bool hasThread() const { return handle_ != nullptr; }
    // Whether the calling thread is this object's thread.
    bool isCallingThread() const;
    // The number the system gave the thread; 0 until start().
    std::uint32_t threadId() const { return threadId_; }

    // How start() makes threads from now on; threads that exist keep theirs.
    // Set these before the main block is created.
    //
    // Single processor: every process thread runs on one processor, the one
    // that the program's thread runs on when it creates the main block (later
    // threads go where their creator is). Only one process runs at a time, so
    // nothing is lost, and a hand-over then needs no wake-up across
    // processors, which makes it about three times faster (docs/
    // performance.md). On by default. Switch it off to let the system place
    // each thread, for instance when several simulation programs share a
    // machine and might land on one processor, or when process bodies hand
    // work to threads of their own.
    static void setSingleProcessor(bool on);
    static bool singleProcessor();
    // Stack size in bytes of each process thread; 0, the default, is the
    // system's. A smaller stack saves address space (memory is only used for
    // the part of a stack that a body really touches); a body that needs more
    // than it has crashes the program.
    static void setStackSize(std::size_t bytes);
    static std::size_t stackSize();
    // What runs each process body from now on (set it before the main block
    // is created; every process of a simulation must use the same backend).
    // Until it is set, the environment variable SIMULATION_CONTEXT decides,
    // read once: `fiber` or `thread`; unset or empty means thread. Any other
    // value ends the program at the first process with a message and status
    // 70.
    //
    // Fibers hand over with one user-space switch instead of two system calls
    // and a process costs a few KiB instead of a thread, so models run many
    // times faster and can hold a million processes. In exchange a body that
    // blocks in a system call blocks the whole simulation, and thread-local
    // variables are shared by all processes of a simulation. The stack of a
    // fiber is 64 KiB unless setStackSize says otherwise (256 KiB under the
    // sanitizers; at least 16 KiB); the README says how an overrun is caught.
    static void setContextBackend(ContextBackend backend);
    static ContextBackend contextBackend();

protected:
    // The thread's body, entered once on the new thread at its first resume.
    virtual void run() = 0;

    // Ends the thread now, as the destructor does; afterwards there is none.
    void endThread();

private:
    static void entry(void* self);

    std::uint32_t threadId_ = 0;
    platform::NativeThread* handle_ = nullptr;
};

} // namespace sim
