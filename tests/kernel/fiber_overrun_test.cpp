// Overruns of a fiber's stack are never silent. A body calls a function
// whose one large buffer does not fit in the 64 KiB stack and writes only the
// buffer's start: the frame steps over whatever lies below the stack. Every
// such run must end with the overrun message and status 70, whether the
// stack has a guard below it or not (beyond the system's limit of guarded
// stacks), whether the frame was compiled with stack probing (as the library
// and the models built with its flags are) or without, and whether the body
// returns from the frame or switches away inside it. A fault that is no
// overrun must not be reported as one.

#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>

#include "overrun_frames.h"
#include "platform/fiber/machine_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "kernel_fixtures.h"

namespace sim::testing {

void probedFrameOf75KiB(Process* holdInside)
{
    frameOf<75 * 1024>(holdInside);
}

void probedFrameOf200KB(Process* holdInside)
{
    frameOf<200 * 1000>(holdInside);
}

// Larger than the least stack that Wine reserves for a fiber (1 MiB).
void probedFrameOf4MiB(Process* holdInside)
{
    frameOf<4 * 1024 * 1024>(holdInside);
}

namespace {

#if GTEST_HAS_DEATH_TEST

constexpr std::size_t stackBytes = 64 * 1024;

Settings onFibers()
{
    Settings settings;
    settings.backend = ContextBackend::fiber;
    settings.stackSize = stackBytes;
    return settings;
}

struct OverrunCase {
    const char* name;
    void (*frame)(Process*);
    bool guarded;
    bool holdInside;
};

const OverrunCase overrunCases[] = {
#if defined(_WIN32)
    // Every Windows fiber stack has the system's guard, and all Windows code
    // probes large frames; Wine reserves at least 1 MiB for a stack.
    {"a 4 MiB frame", probedFrameOf4MiB, true, false},
    {"a 4 MiB frame that holds inside", probedFrameOf4MiB, true, true},
#else
    {"a 75 KiB frame, probed", probedFrameOf75KiB, true, false},
    {"a 200 KB frame, probed", probedFrameOf200KB, true, false},
    {"a 75 KiB frame, not probed", unprobedFrameOf75KiB, true, false},
    {"a 200 KB frame, not probed", unprobedFrameOf200KB, true, false},
    {"a 75 KiB frame that holds inside, not probed", unprobedFrameOf75KiB, true, true},
    {"without guard: a 75 KiB frame, probed", probedFrameOf75KiB, false, false},
    {"without guard: a 200 KB frame, probed", probedFrameOf200KB, false, false},
    {"without guard: a 75 KiB frame, not probed", unprobedFrameOf75KiB, false, false},
    {"without guard: a 75 KiB frame that holds inside, not probed", unprobedFrameOf75KiB, false, true},
#endif
};

// A run in which one body overruns its stack between two holds while other
// bodies, whose stacks lie beside it, keep holding. Exits 0 if it ends.
void runWithAnOverrun(const OverrunCase& overrun)
{
    if (!overrun.guarded)
        platform::fibers::limitGuardedStacksForTesting(0);
    runSimulation(onFibers(), [&](Simulation& main) {
        auto keepHolding = [](ScriptedProcess& self) {
            for (;;)
                self.hold(1);
        };
        ScriptedProcess before(keepHolding);
        ScriptedProcess overrunner([&](ScriptedProcess& self) {
            self.hold(1);
            overrun.frame(overrun.holdInside ? &self : nullptr);
            self.hold(1);
        });
        ScriptedProcess after(keepHolding);
        before.activateAt(0);
        overrunner.activateAt(0);
        after.activateAt(0);
        main.hold(10);
    });
    std::exit(0);
}

TEST(FiberOverrunDeathTest, EveryOverrunEndsTheRunWithTheMessage)
{
    const std::string message =
        "simulation: a process body overran its fiber stack of " + std::to_string(stackBytes) + " bytes";
    for (const OverrunCase& overrun : overrunCases) {
        SCOPED_TRACE(overrun.name);
        EXPECT_EXIT(runWithAnOverrun(overrun), ::testing::ExitedWithCode(70), message);
    }
}

#if !defined(_WIN32)

// Standard error without the given text.
class Lacks : public ::testing::MatcherInterface<const std::string&> {
public:
    explicit Lacks(std::string text)
        : text_(std::move(text))
    {
    }
    bool MatchAndExplain(const std::string& error, ::testing::MatchResultListener*) const override
    {
        return error.find(text_) == std::string::npos;
    }
    void DescribeTo(std::ostream* out) const override { *out << "has no \"" << text_ << "\""; }

private:
    std::string text_;
};

TEST(FiberOverrunDeathTest, AFaultThatIsNoOverrunIsNotReportedAsOne)
{
    auto notStatus70 = [](int status) { return !::testing::ExitedWithCode(70)(status); };
    EXPECT_EXIT(
        {
            runSimulation(onFibers(), [](Simulation& main) {
                ScriptedProcess faulty([](ScriptedProcess& self) {
                    self.hold(1);
                    volatile int* nowhere = nullptr;
                    *nowhere = 1;
                });
                faulty.activateAt(0);
                main.hold(10);
            });
            std::exit(0);
        },
        notStatus70, ::testing::Matcher<const std::string&>(new Lacks("overran")));
}

#endif
#endif

} // namespace
} // namespace sim::testing
