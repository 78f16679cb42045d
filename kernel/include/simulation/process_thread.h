#pragma once

#include <simulation/config.h>

#include <simulation/settings.h>

#include <cstddef>
#include <cstdint>

namespace sim {

namespace platform {
struct NativeThread;
}

// Owns one thread (an operating-system thread, or a fiber: see
// Settings::backend), created suspended, that runs run() once.
// The kernel builds its hand-over on three primitives: create the thread
// suspended (start), let it run (resume) and stop the calling thread (suspend).
// On fibers it hands over through switchTo instead, which is one context
// switch; the primitives act on fibers as on threads.
class ProcessThread {
public:
    ProcessThread() = default;
    ProcessThread(const ProcessThread&) = delete;
    ProcessThread& operator=(const ProcessThread&) = delete;
    // Ends the thread if there is one: a suspended thread is stopped where it
    // stands and unwinds without running more of its body; the destructor
    // waits for it, so no thread outlives its object.
    virtual ~ProcessThread();

    // Creates the thread, suspended once, as the settings of the simulation
    // that the calling thread belongs to say (its backend, stack size and
    // processor placement), or, on a thread that belongs to no simulation, as
    // the program-wide settings below say. When the system refuses the thread
    // there is none, and resume() and suspend() answer 0. A call while the
    // thread exists changes nothing.
    void start();
    // The same with a stack of `stackBytes` bytes; 0 is the size start()
    // would take.
    void start(std::size_t stackBytes);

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

    // The program-wide settings: how start() makes threads on a thread that
    // belongs to no simulation, and what a simulation's Settings start as.
    // Threads that exist keep theirs. Each setter acts only while no main
    // block exists anywhere in the program, and answers whether it acted:
    // while a simulation exists it changes nothing and answers false (a
    // simulation's own settings are given to its main block).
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
    static bool setSingleProcessor(bool on);
    static bool singleProcessor();
    // Stack size in bytes of each process thread; 0, the default, is the
    // system's for a thread and 64 KiB for a fiber. A smaller stack saves
    // address space (memory is only used for the part of a stack that a body
    // really touches). A body that needs more than it has crashes the
    // program on threads; on fibers it ends the program with "simulation: a
    // process body overran its fiber stack of N bytes" and status 70.
    static bool setStackSize(std::size_t bytes);
    static std::size_t stackSize();
    // What runs each process body. Until it is set, the environment variable
    // SIMULATION_CONTEXT decides, read once: `fiber` or `thread`; unset or
    // empty means thread. Any other value ends the program at the first
    // process with a message and status 70. Every process of a simulation
    // uses the simulation's backend: one made outside it for another backend
    // and handed the processor inside it ends the run with a message and
    // status 70.
    //
    // Fibers hand over with one user-space switch instead of two system calls
    // and a process costs a few KiB instead of a thread, so models run many
    // times faster and can hold a million processes. In exchange a body that
    // blocks in a system call blocks the whole simulation, and thread-local
    // variables are shared by all processes of a simulation. The stack of a
    // fiber is 64 KiB unless setStackSize says otherwise (256 KiB under the
    // sanitizers; at least 16 KiB); the README says how an overrun is caught.
    // Setting it while a simulation exists would mix backends in its run:
    // refused, as for the other setters.
    static bool setContextBackend(ContextBackend backend);
    static ContextBackend contextBackend();

    // The room kept in each object for a thread object that the backend makes
    // in place (a fiber's), so that making a process allocates nothing for it.
    static constexpr std::size_t inPlaceRoom = 144;

protected:
    // The thread's body, entered once on the new thread at its first resume.
    virtual void run() = 0;

    // Ends the thread now, as the destructor does; afterwards there is none.
    void endThread();

    // The kernel's hand-over, for the thread that holds the processor:
    //   switchTo(next)          this thread, the caller's own, gives the
    //                           processor to next and returns once it is given
    //                           the processor again;
    //   finishAndSwitchTo(next) called last by run(): next gets the processor
    //                           as soon as run() has returned.
    // next must be another thread that exists. On fibers switchTo is one
    // context switch when next waits in a switchTo of its own (or has not
    // started), and finishAndSwitchTo's switch comes right after the body's
    // end; otherwise, and on threads, they are handOver(next) and
    // next.resume(). A next made for the other backend ends the run with a
    // message and status 70. When this object is being destroyed, switchTo
    // throws the thread layer's stop request, which unwinds the body.
    void switchTo(ProcessThread& next);
    void finishAndSwitchTo(ProcessThread& next);

private:
    static void entry(void* self);

    // The kernel's hand-over reads the thread object and its backend
    // directly, inline on the path of every event (kernel/hand_over.h).
    friend class Process;

    // The room for a thread object made inside this one comes first, and
    // what the hand-over reads last, so that both lie next to the fields of
    // the derived process that every event reads.
    alignas(std::max_align_t) unsigned char inPlace_[inPlaceRoom];
    std::uint32_t threadId_ = 0;
    bool onFiber_ = false;
    platform::NativeThread* handle_ = nullptr;
};

} // namespace sim
