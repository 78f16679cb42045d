// The thread layer's suspend counts on the fiber backend, seen directly: the
// same operations as on threads, all on the calling thread, plus what only
// fibers have (their stacks, the pool of stacks, the overrun checks).

#include "platform/fiber/machine_context.h"
#include "platform/thread_layer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace sim::platform {
namespace {

ThreadSettings fiberSettings(std::size_t stackSize = 0)
{
    ThreadSettings settings;
    settings.backend = ContextBackend::fiber;
    settings.stackSize = stackSize;
    return settings;
}

// A fiber with a trace of what its body did and a script for the body.
struct FiberProbe {
    NativeThread* self = nullptr;
    NativeThread* partner = nullptr;
    std::vector<std::string>* trace = nullptr;
    int suspensions = 0;
    int handOvers = 0;
    int answer = -1;
    bool calledFromItself = false;
    bool partnerLooksCalling = true;
    char* stackLowest = nullptr;
    std::size_t stackSize = 0;
};

NativeThread* makeFiber(ThreadEntry entry, FiberProbe& probe, std::size_t stackSize = 0)
{
    std::uint32_t id = 0;
    NativeThread* fiber = createSuspendedThread(entry, &probe, id, fiberSettings(stackSize));
    probe.self = fiber;
    return fiber;
}

void record(FiberProbe& probe, const std::string& what)
{
    if (probe.trace != nullptr)
        probe.trace->push_back(what);
}

void suspendAsScripted(void* argument)
{
    auto& probe = *static_cast<FiberProbe*>(argument);
    probe.calledFromItself = isCallingThread(*probe.self);
    if (probe.partner != nullptr)
        probe.partnerLooksCalling = isCallingThread(*probe.partner);
    fibers::runningStackForTesting(probe.stackLowest, probe.stackSize);
    for (int i = 0; i < probe.suspensions; ++i) {
        record(probe, "suspends");
        probe.answer = suspendThread(*probe.self);
        record(probe, "resumed");
    }
    record(probe, "ends");
}

void handOverAsScripted(void* argument)
{
    auto& probe = *static_cast<FiberProbe*>(argument);
    for (int i = 0; i < probe.handOvers; ++i) {
        record(probe, "hands over");
        probe.answer = handOver(*probe.partner, *probe.self);
    }
    record(probe, "ends");
}

TEST(FiberLayer, ResumeFromTheHostRunsTheFiberUntilItSuspendsOrEnds)
{
    std::vector<std::string> trace;
    FiberProbe probe;
    probe.trace = &trace;
    probe.suspensions = 1;
    NativeThread* fiber = makeFiber(suspendAsScripted, probe);
    ASSERT_NE(fiber, nullptr);
    EXPECT_TRUE(trace.empty()) << "a new fiber waits for its first resume";
    EXPECT_FALSE(isCallingThread(*fiber));

    EXPECT_EQ(resumeThread(*fiber), 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"suspends"}));
    EXPECT_TRUE(probe.calledFromItself);
    EXPECT_TRUE(awaitSuspension(*fiber)) << "suspended, not ended";

    EXPECT_EQ(resumeThread(*fiber), 1);
    EXPECT_EQ(probe.answer, 0) << "the count before its own suspension";
    EXPECT_EQ(trace, (std::vector<std::string>{"suspends", "resumed", "ends"}));
    waitForEnd(*fiber);
    EXPECT_EQ(resumeThread(*fiber), 0) << "an ended fiber has nothing to resume";
    EXPECT_FALSE(awaitSuspension(*fiber));
    destroyThread(fiber);
}

TEST(FiberLayer, CountsAboveOneNeedOneResumeEach)
{
    std::vector<std::string> trace;
    FiberProbe probe;
    probe.trace = &trace;
    NativeThread* fiber = makeFiber(suspendAsScripted, probe);
    ASSERT_NE(fiber, nullptr);
    EXPECT_EQ(suspendThread(*fiber), 1); // from the host: the count becomes 2
    EXPECT_EQ(resumeThread(*fiber), 2);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(resumeThread(*fiber), 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"ends"}));
    destroyThread(fiber);
}

TEST(FiberLayer, AHandOverSwitchesStraightToTheTargetAndBack)
{
    std::vector<std::string> trace;
    FiberProbe first;
    FiberProbe second;
    first.trace = second.trace = &trace;
    first.handOvers = 2;
    second.handOvers = 2;
    NativeThread* a = makeFiber(handOverAsScripted, first);
    NativeThread* b = makeFiber(handOverAsScripted, second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    first.partner = b;
    second.partner = a;

    // a hands to b, b back to a, a to b, b to a; a ends and so does the
    // host's resume, with b suspended in its last hand-over.
    EXPECT_EQ(resumeThread(*a), 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"hands over", "hands over", "hands over", "hands over", "ends"}));
    EXPECT_EQ(first.answer, 0);
    EXPECT_TRUE(awaitSuspension(*b));
    EXPECT_EQ(resumeThread(*b), 1);
    EXPECT_EQ(trace.back(), "ends");
    EXPECT_EQ(trace.size(), 6u);
    destroyThread(a);
    destroyThread(b);
}

TEST(FiberLayer, EachFiberIsTheCallingThreadOnlyInsideItself)
{
    FiberProbe other;
    NativeThread* bystander = makeFiber(suspendAsScripted, other);
    FiberProbe probe;
    probe.partner = bystander;
    NativeThread* fiber = makeFiber(suspendAsScripted, probe);
    ASSERT_NE(fiber, nullptr);
    ASSERT_NE(bystander, nullptr);
    resumeThread(*fiber);
    EXPECT_TRUE(probe.calledFromItself);
    EXPECT_FALSE(probe.partnerLooksCalling);
    EXPECT_FALSE(isCallingThread(*fiber)) << "the host is not the fiber";
    destroyThread(fiber);
    destroyThread(bystander);
}

struct Witness {
    bool* destroyed;
    ~Witness() { *destroyed = true; }
};

struct UnwindProbe {
    NativeThread* self = nullptr;
    bool localDestroyed = false;
    bool ranOn = false;
    bool entered = false;
};

void suspendWithALocal(void* argument)
{
    auto& probe = *static_cast<UnwindProbe*>(argument);
    probe.entered = true;
    Witness witness{&probe.localDestroyed};
    suspendThread(*probe.self);
    probe.ranOn = true;
}

TEST(FiberLayer, DestroyingASuspendedFiberUnwindsItWithoutRunningOn)
{
    UnwindProbe probe;
    std::uint32_t id = 0;
    probe.self = createSuspendedThread(suspendWithALocal, &probe, id, fiberSettings());
    ASSERT_NE(probe.self, nullptr);
    resumeThread(*probe.self);
    ASSERT_TRUE(probe.entered);
    EXPECT_FALSE(probe.localDestroyed);
    destroyThread(probe.self);
    EXPECT_TRUE(probe.localDestroyed);
    EXPECT_FALSE(probe.ranOn);
}

TEST(FiberLayer, DestroyingANeverResumedFiberNeverRunsIt)
{
    UnwindProbe probe;
    std::uint32_t id = 0;
    probe.self = createSuspendedThread(suspendWithALocal, &probe, id, fiberSettings());
    ASSERT_NE(probe.self, nullptr);
    destroyThread(probe.self);
    EXPECT_FALSE(probe.entered);
}

TEST(FiberLayer, TheTestSeamRefusesFibersToo)
{
    FiberProbe probe;
    std::uint32_t id = 0;
    refuseThreadCreationForTesting(1);
    EXPECT_EQ(createSuspendedThread(suspendAsScripted, &probe, id, fiberSettings()), nullptr);
    NativeThread* fiber = createSuspendedThread(suspendAsScripted, &probe, id, fiberSettings());
    EXPECT_NE(fiber, nullptr);
    destroyThread(fiber);
}

TEST(FiberLayer, AStackTheSystemCannotGiveIsARefusedFiber)
{
    FiberProbe probe;
    std::uint32_t id = 0;
    const std::size_t impossible = std::size_t{1} << 62;
    EXPECT_EQ(createSuspendedThread(suspendAsScripted, &probe, id, fiberSettings(impossible)), nullptr);
}

// Stack sizes as asked for (rounded up to whole pages, raised to the least
// size), and the default when none is asked for.
TEST(FiberLayer, StacksHaveTheSizeAskedFor)
{
#ifdef _WIN32
    // The system reserves at least what is asked for, rounded up to its own
    // granularity (Wine reserves at least 1 MiB).
    const std::size_t page = 1024 * 1024 + 64 * 1024;
#else
    const std::size_t page = 4096;
#endif
    struct Case {
        std::size_t asked;
        std::size_t least;
    };
    const Case cases[] = {
        {0, fibers::defaultStackSize()},
        {1, fibers::minimumStackSize()},
        {100 * 1024 + 1, 100 * 1024 + 1},
        {1024 * 1024, 1024 * 1024},
    };
    for (const Case& c : cases) {
        FiberProbe probe;
        NativeThread* fiber = makeFiber(suspendAsScripted, probe, c.asked);
        ASSERT_NE(fiber, nullptr);
        resumeThread(*fiber);
        EXPECT_GE(probe.stackSize, c.least) << "asked for " << c.asked;
        EXPECT_LT(probe.stackSize, c.least + page) << "asked for " << c.asked;
        destroyThread(fiber);
    }
}

TEST(FiberLayer, TheStackOfAnEndedBodyIsReusedByTheNextFiber)
{
    FiberProbe first;
    NativeThread* a = makeFiber(suspendAsScripted, first);
    ASSERT_NE(a, nullptr);
    resumeThread(*a); // runs to its end; a itself is not destroyed
    FiberProbe second;
    NativeThread* b = makeFiber(suspendAsScripted, second);
    ASSERT_NE(b, nullptr);
    resumeThread(*b);
    EXPECT_NE(first.stackLowest, nullptr);
    EXPECT_EQ(second.stackLowest, first.stackLowest);
    destroyThread(a);
    destroyThread(b);
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)

// A body that writes below its stack, as a runaway recursion would (return
// addresses and saved registers: not zeros, which the untouched low end of a
// stack already holds).
void overrunTheStack(void* argument)
{
    auto& probe = *static_cast<FiberProbe*>(argument);
    fibers::runningStackForTesting(probe.stackLowest, probe.stackSize);
    volatile char* lowest = probe.stackLowest;
    for (int i = probe.answer; i < 32; ++i)
        lowest[i] = 0x5a;
    suspendThread(*probe.self);
}

TEST(FiberLayerDeathTest, AnOverrunOfAStackWithoutGuardEndsTheRunAtTheNextSwitch)
{
    EXPECT_EXIT(
        {
            fibers::limitGuardedStacksForTesting(0);
            FiberProbe probe;
            probe.answer = 0;
            // A size of its own, so that no guarded stack is reused.
            NativeThread* fiber = makeFiber(overrunTheStack, probe, 80 * 1024);
            resumeThread(*fiber);
            std::exit(0);
        },
        testing::ExitedWithCode(70), "simulation: a process body overran its fiber stack of 81920 bytes");
}

TEST(FiberLayerDeathTest, AnOverrunOfAGuardedStackEndsTheRunAtTheGuard)
{
    EXPECT_EXIT(
        {
            FiberProbe probe;
            probe.answer = -1; // one byte below the stack: the guard
            NativeThread* fiber = makeFiber(overrunTheStack, probe);
            resumeThread(*fiber);
            std::exit(0);
        },
        testing::ExitedWithCode(70),
        "simulation: a process body overran its fiber stack of " + std::to_string(fibers::defaultStackSize()) +
            " bytes");
}

void waitForTheEndOfItself(void* argument)
{
    auto& probe = *static_cast<FiberProbe*>(argument);
    waitForEnd(*probe.partner);
}

TEST(FiberLayerDeathTest, AWaitThatNoFiberCanEverSatisfyEndsTheRun)
{
    EXPECT_EXIT(
        {
            FiberProbe parked;
            parked.suspensions = 1;
            NativeThread* sleeper = makeFiber(suspendAsScripted, parked);
            resumeThread(*sleeper);
            FiberProbe waiter;
            waiter.partner = sleeper;
            NativeThread* fiber = makeFiber(waitForTheEndOfItself, waiter);
            resumeThread(*fiber);
            std::exit(0);
        },
        testing::ExitedWithCode(70), "simulation: a process waits for another that no process can let run");
}

void exitFromTheBody(void*)
{
    std::exit(3);
}

// A block that only the frame of a suspended fiber points to is no leak when
// the program ends: the leak checker (the sanitizer builds, where a leak
// would end the program with the checker's own status) reads the stacks of
// fibers that are not running for pointers, a slab's stacks as one region.
void holdABlockAndSuspend(void* argument)
{
    auto& probe = *static_cast<FiberProbe*>(argument);
    int* volatile block = new int[16];
    block[0] = 1;
    suspendThread(*probe.self);
    delete[] block;
}

TEST(FiberLayerDeathTest, ABlockThatOnlyASuspendedFiberPointsToIsNoLeak)
{
    EXPECT_EXIT(
        {
            std::vector<FiberProbe> probes(3);
            for (FiberProbe& probe : probes)
                resumeThread(*makeFiber(holdABlockAndSuspend, probe));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(FiberLayerDeathTest, ExitFromABodyEndsTheProgramWithItsStatus)
{
    EXPECT_EXIT(
        {
            FiberProbe probe;
            NativeThread* fiber = makeFiber(exitFromTheBody, probe);
            resumeThread(*fiber);
            std::exit(0);
        },
        testing::ExitedWithCode(3), "");
}

#endif

} // namespace
} // namespace sim::platform
