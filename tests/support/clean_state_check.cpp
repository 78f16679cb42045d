// Linked into every test program: after each test, no simulation may be left
// bound to the test's thread and the thread and tracking options must be back
// at their defaults, so that no test leaks its state into the next one. A test that
// leaves either behind fails here, and the state is reset for the next test.

#include <simulation/process_thread.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include "context.h"
#include "sequencing_index.h"

namespace sim::testing {
namespace {

class CleanStateCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        EXPECT_EQ(detail::boundContext(), nullptr) << "the test left its thread bound to a simulation";
        EXPECT_EQ(SQS.get(), nullptr) << "the test left a sequencing set installed";
        EXPECT_TRUE(ProcessThread::singleProcessor()) << "the test left the single-processor option off";
        EXPECT_EQ(ProcessThread::stackSize(), 0u) << "the test left a stack size set";
        EXPECT_TRUE(sequencingSetTracking()) << "the test left new sequencing sets untracked";
        EXPECT_FALSE(detail::indexesEverySet()) << "the test left the sequencing set's index on for short sets";
        EXPECT_FALSE(detail::indexIsChecked()) << "the test left the sequencing set's index checked";
        detail::bind(nullptr);
        SQS = nullptr;
        ProcessThread::setSingleProcessor(true);
        ProcessThread::setStackSize(0);
        setSequencingSetTracking(true);
        detail::indexEverySetForTesting(false);
        detail::checkIndexForTesting(false);
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanStateCheck);
    return true;
}();

} // namespace
} // namespace sim::testing
