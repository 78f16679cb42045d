// The switches of the content texts of the heads that the library makes: the
// sequencing set's, chosen before its main block exists, and a resource's
// queue.

#include <simulation/main_block.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <string>

#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

// Restores the default for the sets of later tests.
class SequencingSetTracking : public ::testing::TestWithParam<bool> {
protected:
    ~SequencingSetTracking() override { setSequencingSetTracking(true); }
};

TEST(SequencingSetTrackingDefault, IsOn)
{
    EXPECT_TRUE(sequencingSetTracking());
    Simulation block(0);
    EXPECT_TRUE(SQS->trackContent());
    EXPECT_EQ(SQS->content(), "Event at 0. on Simulation");
}

TEST_P(SequencingSetTracking, IsChosenBeforeTheMainBlockExists)
{
    const bool track = GetParam();
    setSequencingSetTracking(track);
    EXPECT_EQ(sequencingSetTracking(), track);
    std::string seen;
    bool tracked = !track;
    runSimulation([&](Simulation& block) {
        tracked = SQS->trackContent();
        ScriptedProcess worker([](ScriptedProcess& self) { self.hold(1); });
        worker.setName("W");
        worker.activateAt(5);
        seen = SQS->content();
        block.hold(10);
    });
    EXPECT_EQ(tracked, track);
    // Tracking off from the start: the set's text never had anything in it.
    EXPECT_EQ(seen, track ? "Event at 0. on Simulation | Event at 5. on W" : "");
}

INSTANTIATE_TEST_SUITE_P(OnAndOff, SequencingSetTracking, ::testing::Bool());

class QueueTracking : public ::testing::TestWithParam<bool> {};

TEST_P(QueueTracking, FollowsTheResourcesOwnSwitch)
{
    const bool track = GetParam();
    std::string whileWaiting;
    std::string afterRelease;
    runSimulation([&](Simulation& block) {
        Resource r(0);
        EXPECT_TRUE(r.waiting().trackContent());
        r.setQueueContentTracking(track);
        EXPECT_EQ(r.waiting().trackContent(), track);
        ScriptedProcess a([&](ScriptedProcess&) { r.acquire(1); });
        ScriptedProcess b([&](ScriptedProcess&) { r.acquire(1); });
        a.setName("A");
        b.setName("B");
        a.activateNow();
        b.activateNow();
        whileWaiting = r.waiting().content();
        // A takes the unit; B finds none and queues again.
        r.release(1);
        block.hold(1);
        afterRelease = r.waiting().content();
        r.release(1);
        block.hold(1);
    });
    EXPECT_EQ(whileWaiting, track ? "A | B" : "");
    EXPECT_EQ(afterRelease, track ? "B" : "");
}

INSTANTIATE_TEST_SUITE_P(OnAndOff, QueueTracking, ::testing::Bool());

} // namespace
} // namespace sim
