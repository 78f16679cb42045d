// The texts through the scheduling operations, read only after several
// changes: a hold that leaves the notice first renames it while the set's
// text is still due, and a process renamed after it was scheduled leaves its
// notice's name as it was.

#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

TEST(SchedulingTexts, ReadLateTheyShowWhatTheyShowedAtTheirLastChange)
{
    std::vector<std::string> seen;
    runSimulation([&](Simulation& block) {
        ScriptedProcess a([](ScriptedProcess& self) { self.hold(100); });
        a.setName("A");
        // The set changes (A enters it); then A is renamed and the block
        // holds without moving (its notice stays first): neither shows in
        // the set's text until the set changes again.
        a.activateAt(2);
        a.setName("A renamed");
        block.hold(1);
        seen.push_back(SQS->content());
        seen.push_back(block.notice()->getName());
        seen.push_back(a.notice()->getName());
        // A runs in between and holds: its notice, ranked again, takes A's
        // new name, and the set's text shows the changes.
        block.hold(2);
        seen.push_back(SQS->content());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Event at 0. on Simulation | Event at 2. on A",
                        "Event at 1. on Simulation",
                        "Event at 2. on A",
                        "Event at 3. on Simulation | Event at 102. on A renamed",
                    }));
}

// A hold that leaves the notice first only changes the time of its name,
// until the process or the notice itself is renamed: the next refresh then
// writes the whole name from the process's name as it is.
TEST(SchedulingTexts, AHoldInPlaceShowsTheProcessRenamedBeforeIt)
{
    std::vector<std::string> seen;
    runSimulation([&](Simulation& block) {
        block.hold(1);
        seen.push_back(block.notice()->getName());
        block.setName("Main");
        block.hold(1);
        seen.push_back(block.notice()->getName());
        block.notice()->setName("a notice renamed by hand");
        block.hold(1);
        seen.push_back(block.notice()->getName());
        block.hold(1);
        seen.push_back(block.notice()->getName());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Event at 1. on Simulation",
                        "Event at 2. on Main",
                        "Event at 3. on Main",
                        "Event at 4. on Main",
                    }));
}

// A process keeps its address as its name until it is renamed, and its
// notice's name is composed over it: both read as the texts written out.
TEST(SchedulingTexts, NamesNeverGivenReadAsTheAddressTexts)
{
    std::vector<std::string> seen;
    std::string address;
    runSimulation([&](Simulation& block) {
        ScriptedProcess a([](ScriptedProcess& self) { self.hold(100); });
        address = addressText(&a);
        a.activateAt(2.5);
        seen.push_back(a.getName());
        seen.push_back(a.notice()->getName());
        block.hold(1);
        seen.push_back(SQS->content());
        a.setName("A");
        block.hold(2);
        seen.push_back(a.notice()->getName());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Process " + address,
                        "Event at 2.5 on Process " + address,
                        "Event at 0. on Simulation | Event at 2.5 on Process " + address,
                        "Event at 102.5 on A",
                    }));
}

} // namespace
} // namespace sim
