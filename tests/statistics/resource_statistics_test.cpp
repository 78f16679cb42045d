// The counted resource's statistics on a scripted run, and the queueing
// examples' model against the exact M/M/1 and M/M/c results.

#include "queueing/queue_model.h"

#include <simulation/simulation.h>

#include "backend_skip.h"
#include "case_name.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

// Holds `before`, takes a unit, holds `service`, gives it back.
class User : public Process {
public:
    User(Resource& resource, double before, double service)
        : resource_(resource)
        , before_(before)
        , service_(service)
    {
    }
    void actions() override
    {
        hold(before_);
        resource_.acquire(1);
        hold(service_);
        resource_.release(1);
    }

private:
    Resource& resource_;
    double before_;
    double service_;
};

// One unit. A takes it at 0 for 4; B asks at 1, waits until 4, holds it for
// 2. At 8: in use 6 of 8 units of time, B waited 3 of them; waits 0 and 3.
TEST(ResourceStatistics, ScriptedUseGivesExactFigures)
{
    double utilisation = -1, queueLength = -1, meanWait = -1, maxWait = -1;
    long long served = -1;
    double utilisationAfterReset = -1;
    long long servedAfterReset = -1;
    runSimulation([&](Simulation& block) {
        Resource resource(1);
        User a(resource, 0, 4);
        User b(resource, 1, 2);
        a.activateAt(0);
        b.activateAt(0);
        block.hold(8);
        const ResourceStatistics& statistics = resource.statistics();
        utilisation = statistics.utilisation();
        queueLength = statistics.meanQueueLength();
        meanWait = statistics.waits().mean();
        maxWait = statistics.waits().max();
        served = statistics.served();
        resource.resetStatistics();
        block.hold(2);
        utilisationAfterReset = resource.statistics().utilisation();
        servedAfterReset = resource.statistics().served();
    });
    EXPECT_DOUBLE_EQ(utilisation, 0.75);
    EXPECT_DOUBLE_EQ(queueLength, 3.0 / 8);
    EXPECT_DOUBLE_EQ(meanWait, 1.5);
    EXPECT_DOUBLE_EQ(maxWait, 3);
    EXPECT_EQ(served, 2);
    EXPECT_EQ(utilisationAfterReset, 0);
    EXPECT_EQ(servedAfterReset, 0);
}

// Asks for a unit after `before`, waiting at most `limit`; holds it for
// `service` when it gets it.
class ImpatientUser : public Process {
public:
    ImpatientUser(Resource& resource, double before, double limit, double service)
        : resource_(resource)
        , before_(before)
        , limit_(limit)
        , service_(service)
    {
    }
    void actions() override
    {
        hold(before_);
        if (resource_.acquire(1, limit_)) {
            hold(service_);
            resource_.release(1);
        }
    }

private:
    Resource& resource_;
    double before_;
    double limit_;
    double service_;
};

// One unit. A holds it from 0 to 5; B asks at 1 for at most 2 and gives up at
// 3; C asks at 4 for at most 10 and gets it at 5, for 1. At 8: two served
// (waits 0 and 1), one gave up, 3 of 8 units of time with one waiting.
TEST(ResourceStatistics, ARequestThatGivesUpIsCountedNotServed)
{
    long long served = -1, gaveUp = -1;
    double meanWait = -1, queueLength = -1, utilisation = -1;
    runSimulation([&](Simulation& block) {
        Resource resource(1);
        ImpatientUser a(resource, 0, 0, 5);
        ImpatientUser b(resource, 1, 2, 1);
        ImpatientUser c(resource, 4, 10, 1);
        a.activateAt(0);
        b.activateAt(0);
        c.activateAt(0);
        block.hold(8);
        const ResourceStatistics& statistics = resource.statistics();
        served = statistics.served();
        gaveUp = statistics.gaveUp();
        meanWait = statistics.waits().mean();
        queueLength = statistics.meanQueueLength();
        utilisation = statistics.utilisation();
    });
    EXPECT_EQ(served, 2);
    EXPECT_EQ(gaveUp, 1);
    EXPECT_DOUBLE_EQ(meanWait, 0.5);
    EXPECT_DOUBLE_EQ(queueLength, 3.0 / 8);
    EXPECT_DOUBLE_EQ(utilisation, 6.0 / 8);
}

TEST(ResourceStatistics, ErlangCMatchesKnownValues)
{
    // One server: C = rho. Three servers at load 2: 4/9.
    EXPECT_DOUBLE_EQ(queueing::erlangC(1, 0.5), 0.5);
    EXPECT_NEAR(queueing::erlangC(3, 2), 4.0 / 9, 1e-15);
    EXPECT_NEAR(queueing::analyticWait({0.5, 1, 1, 0, 0}), 1, 1e-15);
}

struct QueueCase {
    const char* name;
    queueing::QueueParameters parameters;
    friend void PrintTo(const QueueCase& c, std::ostream* out) { *out << c.name; }
};

class ExactQueueResults : public ::testing::TestWithParam<QueueCase> {};

// The exact mean wait and utilisation inside the 95% intervals of ten
// replications, for a base seed other than the examples'.
TEST_P(ExactQueueResults, LieInsideTheConfidenceIntervals)
{
    SIMULATION_SKIP_THREADS_UNDER_EMULATOR("ten replications make some 20 000 customer processes");
    const queueing::QueueParameters& p = GetParam().parameters;
    ReplicationPlan plan;
    plan.replications = 10;
    plan.baseSeed = 77;
    plan.jobs = 1;
    plan.progress = false;
    std::vector<FigureSummary> table = summarize(runReplications(
        plan, [&](Simulation& block, std::uint64_t seed) { return queueing::runQueue(block, seed, p); }));
    ASSERT_EQ(table.size(), 4u);
    double wait = queueing::analyticWait(p);
    EXPECT_GE(wait, table[0].lowerBound);
    EXPECT_LE(wait, table[0].upperBound);
    double rho = p.arrivalRate / (p.servers * p.serviceRate);
    EXPECT_GE(rho, table[2].lowerBound);
    EXPECT_LE(rho, table[2].upperBound);
    // Little's law for the queue: Lq = lambda * Wq, within the intervals' width.
    EXPECT_NEAR(table[1].mean, p.arrivalRate * table[0].mean, table[1].upperBound - table[1].lowerBound);
}

INSTANTIATE_TEST_SUITE_P(Queues, ExactQueueResults,
                         ::testing::Values(QueueCase{"mm1", {0.5, 1, 1, 200, 2000}},
                                         QueueCase{"mm3", {2, 1, 3, 100, 1000}}),
                         sim::testing::CaseName{});

} // namespace
} // namespace sim
