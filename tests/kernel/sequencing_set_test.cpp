// Event notices and their order in the sequencing set: rank on a plain head
// installed as the set, without any thread; and the run's own set, whose
// index finds rank's place, against the same definition.

#include <simulation/event_notice.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "case_name.h"
#include "kernel_fixtures.h"
#include "sequencing_index.h"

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
        for (const Link* l = set.first(); l != nullptr; l = l->suc())
            names.push_back(static_cast<const EventNotice*>(l)->proc()->getName());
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

// A plain head installed as the set takes the plain list operations too; rank
// then still stops where its scan from the front does.
using RankAfterPlainListChanges = SequencingSet;

TEST_F(RankAfterPlainListChanges, RankFindsItsPlaceAsAScanWould)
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
    // Out of order now: a notice at 2 goes before the first notice of a
    // later time that the scan meets, the 3 near the front.
    notice(2, "afterDisorder")->rank(false);
    EXPECT_EQ(order(), (std::vector<std::string>{"early", "afterDisorder", "three", "one", "prior2", "twoA", "twoB",
                           "late2", "between"}));
}

TEST_F(RankAfterPlainListChanges, ANoticeMovedOutOfOrderStopsTheScanEarly)
{
    // 1 .. 6 in order; then 5 is moved before 2. A notice at 3 goes before
    // the first notice of a later time from the front: before the 5, not
    // after the 3 where a set in order would put it.
    std::vector<EventNotice*> byTime;
    for (const char* name : {"one", "two", "three", "four", "five", "six"})
        byTime.push_back(notice(static_cast<double>(byTime.size() + 1), name));
    for (EventNotice* n : byTime)
        n->rank(false);
    byTime[4]->precede(byTime[1]);
    notice(3, "new3")->rank(false);
    EXPECT_EQ(order(), (std::vector<std::string>{"one", "new3", "five", "two", "three", "four", "six"}));
}

// rank on a plain head against its definition, a scan from the front, while
// the set grows to well over a hundred notices and shrinks to none twice.
// Notices leave from anywhere, and in the rows that say so some are moved by
// plain list operations that no scheduling operation made.
struct GrowAndShrinkCase {
    const char* name;
    // Times are drawn from 0 .. distinctTimes - 1 (many ties when few), or
    // from a continuum when 0.
    int distinctTimes;
    bool plainListMoves;
    unsigned seed;
};

class RankAtEverySize : public SequencingSet, public ::testing::WithParamInterface<GrowAndShrinkCase> {
protected:
    // Where the definition puts a notice of time t: before the first notice
    // of a later time (an equal or later one when prior), or at the end.
    const Link* definedPlace(double t, bool prior) const
    {
        const Link* l = set.first();
        while (l != nullptr && static_cast<const EventNotice*>(l)->evtime() < t)
            l = l->suc();
        while (!prior && l != nullptr && static_cast<const EventNotice*>(l)->evtime() == t)
            l = l->suc();
        return l;
    }
};

TEST_P(RankAtEverySize, PlacesEachNoticeWhereAScanFromTheFrontWould)
{
    const GrowAndShrinkCase& row = GetParam();
    std::mt19937 random(row.seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    ScriptedProcess& owner = *processes.emplace_back(std::make_unique<ScriptedProcess>(ScriptedProcess::Body{}, false));
    std::vector<std::unique_ptr<EventNotice>> live;
    int ranks = 0;
    for (int phase = 0; phase < 4; ++phase) {
        const bool growing = phase % 2 == 0;
        for (std::size_t target = growing ? 150 : 0; growing ? live.size() < target : !live.empty();) {
            // Mostly toward the phase's goal, now and then the other way.
            bool add = growing ? below(4) != 0 : below(4) == 0;
            if (add || live.empty()) {
                double t = row.distinctTimes > 0 ? below(row.distinctTimes) : below(1 << 20) / 1024.0;
                bool prior = below(2) == 0;
                const Link* expected = definedPlace(t, prior);
                live.push_back(std::make_unique<EventNotice>(t, &owner));
                live.back()->rank(prior);
                ++ranks;
                ASSERT_EQ(live.back()->suc(), expected) << "rank " << ranks << " of a notice at " << t << " with "
                                                        << live.size() - 1 << " in the set";
            } else {
                auto gone = live.begin() + below(static_cast<int>(live.size()));
                if (below(2) == 0)
                    (*gone)->out();
                live.erase(gone);
            }
            if (row.plainListMoves && live.size() > 1 && below(16) == 0) {
                // Out of order: a notice moved before another one.
                Link* moved = live[static_cast<std::size_t>(below(static_cast<int>(live.size())))].get();
                Link* beside = live[static_cast<std::size_t>(below(static_cast<int>(live.size())))].get();
                if (moved != beside && moved->owner() != nullptr && beside->owner() != nullptr)
                    moved->precede(beside);
            }
        }
    }
    EXPECT_GT(ranks, 300);
}

INSTANTIATE_TEST_SUITE_P(Table, RankAtEverySize,
    ::testing::Values(GrowAndShrinkCase{"distinct_times", 0, false, 1},
        GrowAndShrinkCase{"few_times_many_ties", 5, false, 2},
        GrowAndShrinkCase{"some_ties", 60, false, 3},
        GrowAndShrinkCase{"changed_behind_its_back", 40, true, 4}),
    sim::testing::CaseName{});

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
