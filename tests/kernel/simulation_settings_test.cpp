// Settings per simulation: each main block runs its processes as its own
// settings say (backend, stack size, content tracking), whatever the
// program-wide defaults are, so that two simulations of one program may
// differ; the program-wide setters are refused while any simulation exists,
// so that no run changes backend half-way.

#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>

#include "platform/fiber/machine_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "kernel_fixtures.h"

namespace sim::testing {
namespace {

ContextBackend otherThan(ContextBackend backend)
{
    return backend == ContextBackend::fiber ? ContextBackend::thread : ContextBackend::fiber;
}

const char* nameOf(ContextBackend backend)
{
    return backend == ContextBackend::fiber ? "fiber" : "thread";
}

Settings on(ContextBackend backend)
{
    Settings settings;
    settings.backend = backend;
    return settings;
}

// What a run saw of the processes made in it.
struct Seen {
    bool bodyOnTheRunsThread = false;
    bool laterBodyOnTheRunsThread = false;
    bool setterRefused = false;
    ContextBackend simulationBackend = ContextBackend::thread;
};

// A run whose main program makes a process, tries to switch the program-wide
// backend to the other one, makes another process, and lets both run.
Seen runAndTryToSwitch(ContextBackend backend)
{
    Seen seen;
    const std::thread::id runsThread = std::this_thread::get_id();
    int status = runSimulation(on(backend), [&](Simulation& main) {
        seen.simulationBackend = main.settings().backend;
        ScriptedProcess first([&](ScriptedProcess& self) {
            seen.bodyOnTheRunsThread = std::this_thread::get_id() == runsThread;
            self.hold(1);
        });
        first.activateAt(0);
        seen.setterRefused = !ProcessThread::setContextBackend(otherThan(backend));
        ScriptedProcess later([&](ScriptedProcess& self) {
            seen.laterBodyOnTheRunsThread = std::this_thread::get_id() == runsThread;
            self.hold(1);
        });
        later.activateAt(0.5);
        main.hold(5);
    });
    EXPECT_EQ(status, 0);
    return seen;
}

TEST(SimulationSettings, EachRunUsesTheBackendOfItsSettingsAndKeepsIt)
{
    const ContextBackend programDefault = ProcessThread::contextBackend();
    for (ContextBackend backend : {ContextBackend::thread, ContextBackend::fiber}) {
        SCOPED_TRACE(nameOf(backend));
        Seen seen = runAndTryToSwitch(backend);
        EXPECT_EQ(seen.simulationBackend, backend);
        const bool fibers = backend == ContextBackend::fiber;
        EXPECT_EQ(seen.bodyOnTheRunsThread, fibers) << "a fiber runs on the run's thread, a thread does not";
        EXPECT_TRUE(seen.setterRefused);
        EXPECT_EQ(seen.laterBodyOnTheRunsThread, fibers) << "a process made after the refused switch";
        EXPECT_EQ(ProcessThread::contextBackend(), programDefault);
    }
}

TEST(SimulationSettings, TwoSimulationsSideBySideRunOnBackendsOfTheirOwn)
{
    Seen onThreads;
    Seen onFibers;
    std::thread first([&] { onThreads = runAndTryToSwitch(ContextBackend::thread); });
    std::thread second([&] { onFibers = runAndTryToSwitch(ContextBackend::fiber); });
    first.join();
    second.join();
    EXPECT_FALSE(onThreads.bodyOnTheRunsThread);
    EXPECT_FALSE(onThreads.laterBodyOnTheRunsThread);
    EXPECT_TRUE(onFibers.bodyOnTheRunsThread);
    EXPECT_TRUE(onFibers.laterBodyOnTheRunsThread);
}

TEST(SimulationSettings, TheProgramWideSettersActOnlyWhileNoSimulationExists)
{
    const ContextBackend backend = ProcessThread::contextBackend();
    struct Setter {
        const char* name;
        std::function<bool()> change;
        std::function<bool()> changed;
        std::function<void()> restore;
    };
    const Setter setters[] = {
        {"single processor", [] { return ProcessThread::setSingleProcessor(false); },
         [] { return !ProcessThread::singleProcessor(); }, [] { ProcessThread::setSingleProcessor(true); }},
        {"stack size", [] { return ProcessThread::setStackSize(200 * 1024); },
         [] { return ProcessThread::stackSize() == 200 * 1024; }, [] { ProcessThread::setStackSize(0); }},
        {"backend", [&] { return ProcessThread::setContextBackend(otherThan(backend)); },
         [&] { return ProcessThread::contextBackend() != backend; },
         [&] { ProcessThread::setContextBackend(backend); }},
    };
    for (const Setter& setter : setters) {
        SCOPED_TRACE(setter.name);
        {
            Simulation block(0);
            EXPECT_FALSE(setter.change()) << "while a main block exists";
            EXPECT_FALSE(setter.changed());
        }
        EXPECT_TRUE(setter.change()) << "once none exists";
        EXPECT_TRUE(setter.changed());
        setter.restore();
    }
}

TEST(SimulationSettings, ContentTrackingIsTheSimulationsOwn)
{
    for (bool tracking : {false, true}) {
        Settings settings;
        settings.contentTracking = tracking;
        bool tracked = !tracking;
        runSimulation(settings, [&](Simulation&) { tracked = SQS->trackContent(); });
        EXPECT_EQ(tracked, tracking);
    }
    EXPECT_TRUE(sequencingSetTracking()) << "the program-wide default is left alone";
}

// The stack that the calling body runs on, as far as the backend tells.
std::size_t stackOfThisBody(ContextBackend backend)
{
    if (backend == ContextBackend::fiber) {
        char* lowest = nullptr;
        std::size_t size = 0;
        platform::fibers::runningStackForTesting(lowest, size);
        return size;
    }
    std::size_t size = 0;
#if defined(__linux__)
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
#endif
    return size;
}

class OwnStack : public Process {
public:
    OwnStack(std::size_t bytes, ContextBackend backend, std::size_t& seen)
        : Process(ProcessSettings{bytes})
        , backend_(backend)
        , seen_(seen)
    {
    }
    ~OwnStack() override { endThread(); }
    void actions() override { seen_ = stackOfThisBody(backend_); }

private:
    ContextBackend backend_;
    std::size_t& seen_;
};

TEST(SimulationSettings, StacksHaveTheSizeOfTheSimulationOrOfTheProcess)
{
    // Sizes above the least reservation that Wine makes for a fiber (1 MiB).
    constexpr std::size_t simulationStack = 1536 * 1024;
    constexpr std::size_t processStack = 4096 * 1024;
    // The system may add room of its own: a thread's local storage (which a
    // sanitizer makes large), or its granularity of reservations.
#if defined(_WIN32)
    constexpr std::size_t room = 1024 * 1024;
#else
    constexpr std::size_t room = 128 * 1024;
#endif
#if defined(__linux__)
    const ContextBackend backends[] = {ContextBackend::thread, ContextBackend::fiber};
#else
    const ContextBackend backends[] = {ContextBackend::fiber};
#endif
    for (ContextBackend backend : backends) {
        SCOPED_TRACE(nameOf(backend));
        Settings settings = on(backend);
        settings.stackSize = simulationStack;
        std::size_t ofSimulation = 0;
        std::size_t ofProcess = 0;
        runSimulation(settings, [&](Simulation& main) {
            ScriptedProcess plain([&](ScriptedProcess&) { ofSimulation = stackOfThisBody(backend); });
            OwnStack own(processStack, backend, ofProcess);
            plain.activateAt(0);
            own.activateAt(0);
            main.hold(1);
        });
        // glibc hands a new thread a cached stack of an ended one when it is
        // at most four times the size asked, so after other runs a thread's
        // stack may be that much larger; a fiber's is exactly the size asked.
        const std::size_t slack = backend == ContextBackend::thread ? 4 : 1;
        EXPECT_GE(ofSimulation, simulationStack);
        EXPECT_LT(ofSimulation, slack * simulationStack + room);
        EXPECT_GE(ofProcess, processStack);
        EXPECT_LT(ofProcess, slack * processStack + room);
    }
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)

TEST(SimulationSettingsDeathTest, AProcessOfAnotherBackendHandedTheProcessorEndsTheRun)
{
    EXPECT_EXIT(
        {
            // Made outside any simulation, so with the program-wide backend.
            ScriptedProcess stranger([](ScriptedProcess& self) { self.hold(1); });
            runSimulation(on(otherThan(ProcessThread::contextBackend())), [&](Simulation& main) {
                stranger.activateAt(1);
                main.hold(2);
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(70),
        "simulation: the processor was handed between processes of two backends \\(threads and fibers\\) in one run");
}

TEST(SimulationSettingsDeathTest, TheWaitForTheEndOfAFiberRunThatNothingCanRunEndsIt)
{
    EXPECT_EXIT(
        {
            // Made with flag 0, the block is never started: nothing in the
            // run can run, and the wait would never end.
            Simulation block(0, {}, on(ContextBackend::fiber));
            block.waitForRunEnd();
            std::exit(0);
        },
        ::testing::ExitedWithCode(70), "simulation: the run cannot go on: the run's thread waits for its end, but no process of it can run");
}

#endif

} // namespace
} // namespace sim::testing
