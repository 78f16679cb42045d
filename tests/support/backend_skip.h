#pragma once

// Tests of what only operating-system threads have (their placement, their
// stacks, a resume made by another thread while a body runs) skip the run
// on the fiber backend, saying why. And a test of a model with a process per
// customer, whose thread run checks nothing that its fiber run does not,
// skips the thread run under an emulator, where each of its thousands of
// threads costs milliseconds.

#include "under_emulator.h"

#include <simulation/process_thread.h>

#include <gtest/gtest.h>

inline bool runsOnFibers()
{
    return sim::ProcessThread::contextBackend() == sim::ContextBackend::fiber;
}

#define SIMULATION_SKIP_ON_FIBERS(reason)                                                                    \
    do {                                                                                                   \
        if (runsOnFibers())                                                                                \
            GTEST_SKIP() << "thread backend only: " << (reason);                                           \
    } while (false)

#define SIMULATION_SKIP_THREADS_UNDER_EMULATOR(reason)                                                      \
    do {                                                                                                   \
        if (!runsOnFibers() && sim::testing::underEmulator())                                              \
            GTEST_SKIP() << "fibers only under an emulator: " << (reason);                                 \
    } while (false)
