#pragma once

// Tests of what only operating-system threads have (their placement, their
// stacks, a resume made by another thread while a body runs) skip the run
// on the fiber backend, saying why.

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
