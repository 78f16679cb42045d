#pragma once

// The state of one simulation, and how a thread finds it.
//
// Everything a run changes lives in its context: the sequencing set (with
// its rank index), the generator's state, which process has the processor and how
// the run ended. The main block owns the context; every process that gets a
// notice in it keeps a share, so that what it reads of the run (how the run
// ended, say) outlives the block.
//
// A thread finds its simulation through a thread-local binding. The thread
// that creates a main block is bound to the block's context until the block
// is destroyed; a process thread binds the context of its process whenever
// it gets the processor. A thread bound to nothing uses a context of its own,
// which has no sequencing set (unless a test installs one) and holds the
// generator's state between runs.

#include "generator_state.h"

#include <simulation/head.h>
#include <simulation/settings.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class EventNotice;
class Process;
class Simulation;

namespace detail {

class NoticeSet;
struct Observer;

// How a run ended.
enum class RunEnd : std::uint32_t {
    running = 0,
    // The main program returned.
    returned,
    // A process asked for the end (Simulation::stop).
    stopped,
    // A body let an exception out; `failure` holds it.
    failed,
    // Nothing was scheduled while the run was not over; `stallReport` says why.
    stalled,
};

class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The sequencing set, or none: a run's own (`notices`, which only the
    // scheduling operations change), or a head that a test installed on a
    // thread's own context.
    Head* set = nullptr;
    // The run's set, or none for a thread's own context.
    NoticeSet* notices = nullptr;
    GeneratorState generator;

    // The main block that owns this context, or none for a thread's own.
    Simulation* block = nullptr;
    // How the simulation runs (the main block's settings); a thread's own
    // context keeps the defaults it was made with and is not read for them.
    Settings settings;
    // The process whose thread holds the processor. None until the main
    // block's thread first runs: until then the thread that created the block
    // acts for it.
    Process* runner = nullptr;
    // The thread that created the block (or owns this context).
    std::thread::id hostThread;
    // The time at which the last notice left the set, for reports.
    double idleSince = 0;
    // The processes that the simulation owns (Simulation::start), each
    // destroyed when the block is; and those of them whose body has ended,
    // destroyed by the next process that takes the processor (reapEnded),
    // since no process may be destroyed by its own thread.
    std::vector<Process*> owned;
    std::vector<Process*> ended;
    // Set while reapEnded runs the destructors of ended owned processes: they
    // run in the process that took the processor, which they may not hold,
    // passivate or make give the processor up.
    bool reaping = false;
    void reapEnded();
    void destroyOwned();
    // What watches the run from outside the model (a trace, the driving of
    // a Run, real time: observer.h), or none; the one made stays in
    // ownObserver while it is switched off.
    Observer* observer = nullptr;
    std::unique_ptr<Observer> ownObserver;

    // Whether the calling thread may change this simulation: it is the
    // runner's thread, or, before any process thread ran, the host thread.
    bool callerHoldsProcessor() const;

    // Ends the run once: records how (with the exception of a failed run or
    // the report of a stalled one), and wakes whoever waits for the end.
    // Later calls change nothing. Called last by a thread that is about to
    // stop touching the simulation.
    void endRun(RunEnd how, std::exception_ptr failure = {}, std::string stallReport = {});
    RunEnd runEnd() const { return static_cast<RunEnd>(runState_.load(std::memory_order_acquire)); }
    bool runIsOver() const { return runEnd() != RunEnd::running; }
    // Blocks the calling thread until the run has ended. On fibers the
    // waiting thread runs the simulation's fibers meanwhile; when none of
    // them can run and the run has not ended, nothing ever will end it, and
    // the program ends with a message and status 70.
    void awaitRunEnd();

    // Read once the run is over.
    std::exception_ptr failure() const { return failure_; }
    const std::string& stallReport() const { return stallReport_; }

private:
    std::exception_ptr failure_;
    std::string stallReport_;
    std::atomic<std::uint32_t> runState_{0};
    // Guards the first endRun against a second, concurrent one.
    std::atomic<bool> ending_{false};
};

// The context bound to the calling thread, or none; read it through
// boundContext(). A debugger reads it by name.
extern thread_local constinit Context* threadContext;
// The context bound to the calling thread, or none.
inline Context* boundContext()
{
    return threadContext;
}
// The calling thread's own context.
Context& ownContext();
// The bound context, or else the calling thread's own.
inline Context& activeContext()
{
    Context* bound = threadContext;
    return bound != nullptr ? *bound : ownContext();
}

// Binds a context (or none) to the calling thread: the thread that creates a
// main block until it destroys it, and a process thread whenever it takes
// the processor.
inline void bind(Context* context)
{
    threadContext = context;
}

} // namespace detail
} // namespace sim
