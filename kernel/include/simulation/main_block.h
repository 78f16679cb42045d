#pragma once

#include <simulation/config.h>

#include <simulation/function_process.h>
#include <simulation/process.h>
#include <simulation/process_handle.h>
#include <simulation/settings.h>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace sim {

namespace detail {
class Context;
}

// The main block: the process whose body is the application's main program.
// Creating it creates the sequencing set and schedules the block at time 0.
//
// Each main block is a simulation of its own: its sequencing set, the
// generator's state and its processes belong to it alone, so several
// simulations can run at the same time on different threads. The thread that
// creates a main block belongs to that simulation until it destroys the
// block (it must be the one that destroys it); the processes scheduled in it
// belong to it for good. A thread runs one simulation at a time: creating a
// main block on a thread that belongs to a simulation already (inside a
// process body, or while another block created there still exists) ends the
// program with a message on standard error and exit status 70.
//
// The generator's state: a run starts from the state of the thread that
// creates its block and hands its state back to that thread when the block is
// destroyed, so seeding before the run, and one run after another, draw one
// sequence as if there were a single generator.
class Simulation final : public Process {
public:
    using MainProgram = std::function<void(Simulation&)>;

    // A nonzero flag starts the main program at once on the block's thread.
    // `settings` say how the simulation runs (settings.h); left out, they are
    // the program-wide defaults of now.
    explicit Simulation(int flag, MainProgram mainProgram = {}, const Settings& settings = {});
    // Destroys the sequencing set (leaving any notices in it in no list), then
    // the process.
    ~Simulation() override;

    void actions() override;

    // Ends the run as the return of the main program does: nobody runs again,
    // and runSimulation returns normally. Called by the process that holds the
    // processor (any process of this run, the main block included), that
    // process's body is suspended for good and unwinds when the process is
    // destroyed, as every process still scheduled does. Called from any other
    // thread it changes nothing.
    void stop();

    // Blocks the calling thread, one that is not a process of this run (the
    // thread that created the block with a nonzero flag, say), until the run
    // is over: the main program returned, a process called stop(), a body let
    // an exception out, or nothing was left scheduled while the main program
    // had not returned. runSimulation waits here; it is for programs that
    // create the block themselves.
    void waitForRunEnd();

    // For the main program: lets simulated time run until t, as hold does (the
    // block is scheduled at t behind every notice due then, and every process
    // due until then runs first). A t before the present, or not a number,
    // means the present. Acts only while the block is current.
    void runUntil(double t);

    // How this simulation runs, as given when it was made.
    const Settings& settings() const;

    // Owned processes. start<P>(args...) makes a P from the arguments;
    // start(f, args...) makes a FunctionProcess of the callable and its
    // arguments (function_process.h). Either is activated at the present
    // time behind every notice due then, so the caller keeps the processor
    // (startAt: at time t, a time before the present, or not a number,
    // meaning the present; startAfter: after a delay d), and the simulation
    // owns it: it is destroyed soon after its body ends, by the next
    // process (or the main block) to take the processor, never by its own
    // thread, so at most the processes that ended since then wait for it;
    // and those still there when the block is destroyed go first, their
    // bodies unwound as for any destroyed process. Its destructor thus runs
    // in the process that takes the processor next, in that process's
    // stead: it may release, trigger and activate others, but a hold,
    // passivate or wait it makes (or a reactivation of that process) would
    // hold that process in its place, and ends the program with a message
    // and exit status 70. Units an owned process holds in a member (an
    // Acquisition) come back only then, at the next process's time. A model may delete an
    // owned process itself (through the handle's get()) before its body
    // ends; the simulation then forgets it. The answer is a handle (process_handle.h) that stays safe after
    // the process is gone; for a callable that returns a value, a Task
    // whose result() is that value.
    //
    // Only the thread that holds the processor of this simulation starts a
    // process (a process of its run, or the main program; the block's
    // creator before the block first ran), and only while the run is not
    // over: from any other thread (a plain std::thread, a process of another
    // run), once the run is over (the block's destruction included), or from
    // a body unwound by its process's destruction, nothing is made and the
    // answer is a handle of none.
    template <typename P, typename... Args>
        requires std::derived_from<P, Process> && std::constructible_from<P, Args&&...>
    ProcessHandle start(Args&&... args)
    {
        return launch<P>(delay, 0.0, std::forward<Args>(args)...);
    }
    template <typename P, typename... Args>
        requires std::derived_from<P, Process> && std::constructible_from<P, Args&&...>
    ProcessHandle startAt(double t, Args&&... args)
    {
        return launch<P>(at, t, std::forward<Args>(args)...);
    }
    template <typename P, typename... Args>
        requires std::derived_from<P, Process> && std::constructible_from<P, Args&&...>
    ProcessHandle startAfter(double d, Args&&... args)
    {
        return launch<P>(delay, d, std::forward<Args>(args)...);
    }

    template <typename F, typename... Args>
        requires detail::FunctionBody<F, Args...>
    auto start(F&& f, Args&&... args)
    {
        return launchFunction(delay, 0.0, std::forward<F>(f), std::forward<Args>(args)...);
    }
    template <typename F, typename... Args>
        requires detail::FunctionBody<F, Args...>
    auto startAt(double t, F&& f, Args&&... args)
    {
        return launchFunction(at, t, std::forward<F>(f), std::forward<Args>(args)...);
    }
    template <typename F, typename... Args>
        requires detail::FunctionBody<F, Args...>
    auto startAfter(double d, F&& f, Args&&... args)
    {
        return launchFunction(delay, d, std::forward<F>(f), std::forward<Args>(args)...);
    }

    // The processes this simulation owns now: started and not yet destroyed.
    std::size_t ownedProcesses() const;

private:
    // Whether the calling thread may start a process in this simulation now.
    bool mayStart() const;
    // Takes the process over and activates it (`kind` at or delay).
    ProcessHandle adopt(std::unique_ptr<Process> process, ActivationKind kind, double t);

    template <typename P, typename... Args> ProcessHandle launch(ActivationKind kind, double t, Args&&... args)
    {
        if (!mayStart())
            return {};
        return adopt(std::make_unique<P>(std::forward<Args>(args)...), kind, t);
    }
    template <typename F, typename... Args> auto launchFunction(ActivationKind kind, double t, F&& f, Args&&... args)
    {
        using Body = FunctionProcess<std::decay_t<F>, std::decay_t<Args>...>;
        using Result = typename Body::Result;
        using Handle = std::conditional_t<std::is_void_v<Result>, ProcessHandle, Task<Result>>;
        if (!mayStart())
            return Handle{};
        ProcessHandle handle = adopt(std::make_unique<Body>(std::forward<F>(f), std::forward<Args>(args)...), kind, t);
        if constexpr (std::is_void_v<Result>)
            return handle;
        else
            return Task<Result>(handle.record());
    }

    MainProgram mainProgram_;
    // The calling thread's own context that the generator's state came from
    // and goes back to.
    detail::Context* starter_ = nullptr;
};

// The program entry: runs the main program as the body of a main block,
// waits until the run is over (the main program returned, or a process called
// stop()), destroys the block and answers 0. Processes that are still
// scheduled when the run ends never run again.
//
// An exception that a process body lets out ends the run: no process runs
// again, the block is destroyed and the exception is rethrown here, on the
// calling thread. A run in which nothing is scheduled any more while the main
// program has not returned (every process passive or waiting, say) cannot go
// on: the program ends with a message on standard error naming the state and
// exit status 70.
int runSimulation(Simulation::MainProgram mainProgram);
// The same with settings of the run's own (settings.h): say,
// runSimulation({.backend = sim::ContextBackend::fiber}, main) runs the
// model on fibers whatever the program-wide default is.
int runSimulation(const Settings& settings, Simulation::MainProgram mainProgram);

} // namespace sim
