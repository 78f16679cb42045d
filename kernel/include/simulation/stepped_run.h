#pragma once

#include <simulation/config.h>

#include <simulation/main_block.h>
#include <simulation/settings.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace sim {

namespace detail {
class Context;
}

// A simulation that the thread making it drives an event at a time: it runs
// the main program as the body of a main block, as runSimulation does, but
// only as far as it is asked to. An event is one process running from the
// moment it gets the processor until it gives it up: until its hold (also
// one that leaves it the next to run at a later time), passivate or wait,
// until an activation that makes another process current, or until its body
// ends. Between events no process runs, and the thread that made the run
// may look at the model and use it as the main program could (activate
// processes, switch a trace on, ...): it then holds the processor.
// Simulated time, time(), is then what it always is, the first notice's:
// the time of the next event, from which what the driver schedules counts.
//
// The model runs exactly as under runSimulation, on either backend: the same
// processes run in the same order at the same times, whether it is driven a
// step at a time, up to a time, or to its end.
//
// Every member that runs the model (step, runUntil, runToEnd) acts only for
// the thread that made the run, between events: called from a process body
// (the main program's included) or from any other thread, it changes
// nothing and answers that nothing ran.
class SteppedRun {
public:
    // How the run stands.
    enum class State {
        // It can go on (or has not begun).
        running,
        // The main program returned.
        returned,
        // A process called Simulation::stop().
        stopped,
        // A body let an exception out.
        failed,
        // The last scheduled process ended its body while the main program
        // had not returned: nothing is left to run (stallReport() says more).
        stalled,
    };

    // Makes the main block (scheduled at time 0, not yet run) on the calling
    // thread, which then belongs to this simulation until the run is
    // destroyed, as for a main block; a thread that belongs to a simulation
    // already may not make one (that ends the program, see Simulation).
    explicit SteppedRun(Simulation::MainProgram mainProgram, const Settings& settings = {});
    // Destroys the main block: processes still scheduled never run again, and
    // a body stopped in the middle unwinds as under runSimulation. Only the
    // thread that made the run may destroy it, between events: from any
    // other thread, or from a body of the run, the program ends with a
    // message on standard error and exit status 70.
    ~SteppedRun();

    SteppedRun(const SteppedRun&) = delete;
    SteppedRun& operator=(const SteppedRun&) = delete;

    // Runs the next event and answers true; answers false, running nothing,
    // when the run is over or nothing is scheduled. An exception that a body
    // lets out during the event ends the run (state() failed) and is rethrown
    // here, once.
    bool step();

    // The time of the next event: the time of the first notice; infinity
    // when the run is over or nothing is scheduled.
    double peek() const;

    // Runs every event due at or before `t` (so also the events that those
    // make due by then) and answers how many ran: afterwards peek() is later
    // than t, or the run is over. Between those events the processes hand the
    // processor to one another directly, as in a run that is not driven. A t
    // before the next event runs nothing; not a number runs nothing either.
    // An exception out of a body ends the run and is rethrown, as by step().
    std::uint64_t runUntil(double t);

    // Runs the rest of the run, ending it as runSimulation would: an exception out of a body is rethrown, and a run
    // that stalls (or has nothing scheduled) ends the program with the stall
    // report on standard error and exit status 70.
    void runToEnd();

    State state() const;
    bool over() const { return state() != State::running; }
    // Why the run stalled; empty otherwise.
    std::string stallReport() const;
    // The events run so far by step() and runUntil().
    std::uint64_t events() const { return events_; }

    // The main block, for what the thread that made the run may do with it
    // between events (setTrace, startRealTime, its settings; activating
    // processes, which belong to its simulation once scheduled there).
    Simulation& simulation() { return *block_; }
    const Simulation& simulation() const { return *block_; }

private:
    // Whether the calling thread may drive the run now.
    bool mayDrive() const;
    // Resumes the current process and waits until the run pauses again
    // (or ends), with hand-overs to events later than `limit` pausing it;
    // answers the events that ran.
    std::uint64_t resumeUntilPause(double limit);
    // Rethrows a body's exception the first time the run is seen failed.
    void rethrowFailure();

    std::unique_ptr<Simulation> block_;
    detail::Context* context_ = nullptr;
    std::uint64_t events_ = 0;
    bool failureRethrown_ = false;
};

} // namespace sim
