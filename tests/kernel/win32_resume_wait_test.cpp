// The Windows-only switch of the way a resume waits for its target: the
// default is the one the environment (SIMULATION_WIN32_RESUME_WAIT) or else
// the build chose (the CMake option SIMULATION_WIN32_ANNOUNCED_RESUME_WAIT),
// and with either way chosen at run time processes still take turns in the
// right order.

#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>
#include <simulation/win32_resume_wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kernel_fixtures.h"

namespace sim {
namespace {

using platform::win32::ResumeWait;
using testing::ScriptedProcess;

// The environment's choice, when it names one, or else the build's.
TEST(Win32ResumeWait, DefaultIsTheOneTheEnvironmentOrTheBuildChose)
{
    const char* chosen = std::getenv("SIMULATION_WIN32_RESUME_WAIT");
    std::string environment = chosen == nullptr ? "" : chosen;
#if SIMULATION_TEST_EXPECTS_ANNOUNCED_WAIT
    ResumeWait expected = environment == "sleep" ? ResumeWait::sleep : ResumeWait::announced;
#else
    ResumeWait expected = environment == "announced" ? ResumeWait::announced : ResumeWait::sleep;
#endif
    EXPECT_EQ(platform::win32::resumeWait(), expected);
}

class Win32ResumeWaitWay : public ::testing::TestWithParam<ResumeWait> {};

TEST_P(Win32ResumeWaitWay, ChosenAtRunTimeProcessesStillTakeTurns)
{
    const ResumeWait before = platform::win32::resumeWait();
    platform::win32::setResumeWait(GetParam());
    EXPECT_EQ(platform::win32::resumeWait(), GetParam());

    // Two processes hand the processor to each other at every hold, so each
    // resume finds its target just about to suspend: the case the wait is for.
    std::string order;
    runSimulation([&](Simulation& main) {
        auto body = [&](char name) {
            return [&order, name](ScriptedProcess& self) {
                for (int i = 0; i < 3; ++i) {
                    order += name;
                    self.hold(1);
                }
            };
        };
        ScriptedProcess a(body('a'));
        ScriptedProcess b(body('b'));
        a.activateAt(0);
        b.activateAt(0.5);
        main.hold(10);
    });
    EXPECT_EQ(order, "ababab");

    platform::win32::setResumeWait(before);
}

INSTANTIATE_TEST_SUITE_P(Ways, Win32ResumeWaitWay, ::testing::Values(ResumeWait::sleep, ResumeWait::announced),
    [](const ::testing::TestParamInfo<ResumeWait>& row) {
        return std::string(row.param == ResumeWait::sleep ? "sleep" : "announced");
    });

} // namespace
} // namespace sim
