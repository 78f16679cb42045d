// The Windows-only switch of the way a resume waits for its target: the
// default is the one the build chose (the CMake option
// SIMULATION_WIN32_ANNOUNCED_RESUME_WAIT), and with either way chosen at run
// time processes still take turns in the right order.

#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>
#include <simulation/win32_resume_wait.h>

#include <gtest/gtest.h>

#include <string>

#include "kernel_fixtures.h"

namespace sim {
namespace {

using platform::win32::ResumeWait;
using testing::ScriptedProcess;

TEST(Win32ResumeWait, DefaultIsTheOneTheBuildChose)
{
#if SIMULATION_TEST_EXPECTS_ANNOUNCED_WAIT
    EXPECT_EQ(platform::win32::resumeWait(), ResumeWait::announced);
#else
    EXPECT_EQ(platform::win32::resumeWait(), ResumeWait::sleep);
#endif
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
