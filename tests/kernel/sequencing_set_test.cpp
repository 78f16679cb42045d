// Event notices and their order in the sequencing set, without any thread:
// the set here is a plain head installed for the test.

#include <simulation/event_notice.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "case_name.h"
#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

class SequencingSet : public ::testing::Test {
protected:
    SequencingSet() { SQS = &set; }
    ~SequencingSet() override
    {
        notices.clear();
        SQS = nullptr;
    }

    EventNotice* notice(double t, const char* processName)
    {
        processes.push_back(std::make_unique<ScriptedProcess>(ScriptedProcess::Body{}, false));
        processes.back()->setName(processName);
        notices.push_back(std::make_unique<EventNotice>(t, processes.back().get()));
        return notices.back().get();
    }

    std::vector<std::string> order() const
    {
        std::vector<std::string> names;
        for (Link* l = set.first(); l != nullptr; l = l->suc())
            names.push_back(static_cast<EventNotice*>(l)->proc()->getName());
        return names;
    }

    Head set;
    std::vector<std::unique_ptr<ScriptedProcess>> processes;
    std::vector<std::unique_ptr<EventNotice>> notices;
};

TEST(SequencingSetQueries, WithoutASetThereIsNoCurrentProcess)
{
    ASSERT_EQ(SQS, nullptr);
    EXPECT_EQ(firstNotice(), nullptr);
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(time(), 0.0);
}

TEST_F(SequencingSet, AnEmptySetHasNoCurrentProcessAndTimeZero)
{
    EXPECT_EQ(firstNotice(), nullptr);
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(time(), 0.0);
}

struct RankCase {
    const char* description;
    friend void PrintTo(const RankCase& c, std::ostream* out) { *out << c.description; }
    double time;
    bool prior;
    std::vector<std::string> order;
};

class RankOrder : public SequencingSet, public ::testing::WithParamInterface<RankCase> {};

TEST_P(RankOrder, PlacesTheNoticeByTimeAndPrior)
{
    // Notices at 5, 5 and 7 ranked in that order.
    notice(5, "first5")->rank(false);
    notice(5, "second5")->rank(false);
    notice(7, "seven")->rank(false);
    ASSERT_EQ(order(), (std::vector<std::string>{"first5", "second5", "seven"}));

    notice(GetParam().time, "new")->rank(GetParam().prior);
    EXPECT_EQ(order(), GetParam().order);
    EXPECT_EQ(current()->getName(), GetParam().order.front());
}

INSTANTIATE_TEST_SUITE_P(Table, RankOrder,
    ::testing::Values(
        RankCase{"equal_time_prior", 5, true, {"new", "first5", "second5", "seven"}},
        RankCase{"equal_time_not_prior", 5, false, {"first5", "second5", "new", "seven"}},
        RankCase{"latest_goes_last", 8, false, {"first5", "second5", "seven", "new"}},
        RankCase{"latest_prior_goes_last", 8, true, {"first5", "second5", "seven", "new"}},
        RankCase{"earliest_goes_first", 1, false, {"new", "first5", "second5", "seven"}},
        RankCase{"between", 6, true, {"first5", "second5", "new", "seven"}},
        RankCase{"equal_to_last_not_prior", 7, false, {"first5", "second5", "seven", "new"}},
        RankCase{"equal_to_last_prior", 7, true, {"first5", "second5", "new", "seven"}}),
    sim::testing::CaseName{});

TEST_F(SequencingSet, TheFirstNoticeGivesCurrentProcessAndTime)
{
    notice(7, "late")->rank(false);
    EventNotice* early = notice(2.5, "early");
    early->rank(false);
    EXPECT_EQ(firstNotice(), early);
    EXPECT_EQ(current(), early->proc());
    EXPECT_EQ(time(), 2.5);
}

TEST_F(SequencingSet, NoticeNamesShowTimeAndProcess)
{
    EventNotice* n = notice(12.5, "Process 3a4f80");
    EXPECT_EQ(n->getName(), "Event at 12.5 on Process 3a4f80");
    EXPECT_EQ(notice(10080, "p")->getName(), "Event at 10080. on p");
}

TEST_F(SequencingSet, RankRefreshesTheNameAndTheSetsContent)
{
    EventNotice* n = notice(3, "p");
    processes.back()->setName("renamed");
    n->rank(false);
    EXPECT_EQ(n->getName(), "Event at 3. on renamed");
    EXPECT_EQ(set.content(), "Event at 3. on renamed");
    notice(4, "q")->rank(false);
    EXPECT_EQ(set.content(), "Event at 3. on renamed | Event at 4. on q");
}

TEST_F(SequencingSet, DestroyingANoticeTakesItOut)
{
    notice(1, "a")->rank(false);
    notice(2, "b")->rank(false);
    notices.front().reset();
    EXPECT_EQ(order(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(set.content(), "Event at 2. on b");
}

TEST_F(SequencingSet, RankFindsItsPlaceAfterPlainListChanges)
{
    // Notices at 1, 2, 2 and 3, then changed by list operations that no
    // scheduling operation made: rank still stops where a scan from the front
    // would.
    EventNotice* one = notice(1, "one");
    EventNotice* twoA = notice(2, "twoA");
    EventNotice* twoB = notice(2, "twoB");
    EventNotice* three = notice(3, "three");
    for (EventNotice* n : {one, twoA, twoB, three})
        n->rank(false);

    twoA->out();
    notice(2, "late2")->rank(false);
    EXPECT_EQ(order(), (std::vector<std::string>{"one", "twoB", "late2", "three"}));

    twoA->follow(one); // first of the twos again, linked without ranking
    notice(2, "prior2")->rank(true);
    EXPECT_EQ(order(), (std::vector<std::string>{"one", "prior2", "twoA", "twoB", "late2", "three"}));

    three->out();
    notice(2.5, "between")->rank(true);
    three->precede(one); // out of order at the front: the scan stops at once
    notice(0.5, "early")->rank(false);
    EXPECT_EQ(order(),
        (std::vector<std::string>{"early", "three", "one", "prior2", "twoA", "twoB", "late2", "between"}));
}

TEST(RankWithoutASet, LeavesTheNoticeInNoList)
{
    ASSERT_EQ(SQS, nullptr);
    ScriptedProcess p({}, false);
    EventNotice n(1, &p);
    n.rank(true);
    EXPECT_EQ(n.owner(), nullptr);
}

TEST(ProcessQueries, ANewProcessIsIdle)
{
    ScriptedProcess p({}, false);
    EXPECT_TRUE(p.idle());
    EXPECT_EQ(p.evtime(), -1.0);
    EXPECT_EQ(p.nextEv(), nullptr);
    EXPECT_FALSE(p.isTerminated());
    EXPECT_EQ(p.getName(), "Process " + addressText(&p));
}

} // namespace
} // namespace sim
