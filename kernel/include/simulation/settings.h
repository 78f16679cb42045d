#pragma once

#include <simulation/config.h>

// How a simulation runs: what runs each process body, how large its stack
// is, where the threads run and whether the sequencing set keeps its content
// text. Each main block has its own settings, given when it is made
// (Simulation, runSimulation), so that two simulations of one program may
// differ; a setting left out is the program-wide default of the moment the
// Settings is made (ProcessThread's setters, the environment variable
// SIMULATION_CONTEXT, setSequencingSetTracking).

#include <cstddef>

namespace sim {

// What runs the body of each process: an operating-system thread of its own
// (the default), or a fiber, a user-space context on the host thread that
// runs the simulation.
enum class ContextBackend { thread, fiber };

struct Settings {
    // What runs each process body of the simulation. Every process made while
    // the simulation runs (by its main program or by any of its bodies) gets
    // this backend.
    ContextBackend backend = programBackend();
    // The stack of each process, in bytes; 0 is the backend's default (the
    // system's for a thread, 64 KiB for a fiber; ProcessThread::setStackSize
    // says more). A process may ask for a size of its own (ProcessSettings).
    std::size_t stackSize = programStackSize();
    // Every process thread on one processor (ProcessThread::setSingleProcessor).
    bool singleProcessor = programSingleProcessor();
    // Whether the sequencing set keeps its content text (setSequencingSetTracking).
    bool contentTracking = programContentTracking();

    // The program-wide defaults, as they are now.
    static ContextBackend programBackend();
    static std::size_t programStackSize();
    static bool programSingleProcessor();
    static bool programContentTracking();
};

// What one process asks for beyond its simulation's settings.
struct ProcessSettings {
    // The stack of this process, in bytes; 0 is the simulation's size.
    std::size_t stackSize = 0;
};

} // namespace sim
