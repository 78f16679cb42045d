// Event notices and their order in the sequencing set: rank on a plain head
// installed as the set, without any thread; and the run's own set, whose
// index finds rank's place, against the same definition.

#include <simulation/event_notice.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <simulation/main_block.h>

#include <algorithm>
#include <cstdlib>

#include "backend_skip.h"
#include "case_name.h"
#include "context.h"
#include "hand_over.h"
#include "kernel_fixtures.h"
#include "notice_set.h"
#include "sequencing_index.h"
#include "sqs_invariants.h"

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

// The run's own set against the same definition while it grows to hundreds
// of notices and shrinks to none twice: it is scanned while short and
// indexed once long, and its index goes through splits of leaves, of inner
// nodes and of its root, and through leaves and inner nodes that empty out.
// Every activation (at, delay, before, after, reactivations, cancels) must
// place the notice where the scan from the front says, and the index is
// checked against the set after every change.
struct RunSetCase {
    const char* name;
    // Times are drawn from 1 .. distinctTimes (many ties when few), or from
    // a continuum when 0.
    int distinctTimes;
    unsigned seed;
    // The inner levels that the index must reach above its leaves (the
    // distinct times bound the entries).
    int tallest;
};

class RunSetAtEverySize : public ::testing::TestWithParam<RunSetCase> {
protected:
    RunSetAtEverySize() { detail::checkIndexForTesting(true); }
    ~RunSetAtEverySize() override { detail::checkIndexForTesting(false); }
};

// The notice the scan from the front stops at for a notice of time t, or
// none for the end.
const EventNotice* scanPlace(double t, bool prior)
{
    const auto* n = static_cast<const EventNotice*>(first(SQS));
    while (n != nullptr && (prior ? n->evtime() < t : n->evtime() <= t))
        n = static_cast<const EventNotice*>(n->suc());
    return n;
}

TEST_P(RunSetAtEverySize, PlacesEachNoticeWhereTheScanFromTheFrontWould)
{
    const RunSetCase& row = GetParam();
    // Large enough for splits of inner nodes below the root (which take
    // some two hundred distinct times); half as many under an emulator.
    const bool emulated = std::getenv("SIMULATION_UNDER_EMULATOR") != nullptr;
    const std::size_t largest = emulated ? 300 : 600;
    std::mt19937 random(row.seed);
    auto below = [&](std::size_t n) -> std::size_t { return random() % n; };
    auto drawTime = [&] {
        return row.distinctTimes > 0 ? 1.0 + static_cast<double>(below(static_cast<std::size_t>(row.distinctTimes)))
                                     : 1.0 + static_cast<double>(below(1u << 24)) / 1024.0;
    };
    int placed = 0;
    int tallest = 0;
    bool indexed = false;
    bool droppedAgain = false;
    std::string failure;
    int status = runSimulation([&](Simulation&) {
        // None of these ever runs: every time is later than the main block's.
        std::vector<std::unique_ptr<ScriptedProcess>> pool;
        std::vector<ScriptedProcess*> scheduled;
        std::vector<ScriptedProcess*> idle;
        auto expectSuccessor = [&](const ScriptedProcess& p, const EventNotice* expected, const char* what) {
            ++placed;
            if (failure.empty() && p.notice()->suc() != expected)
                failure = std::string(what) + " placed the notice elsewhere than the scan, with " +
                    std::to_string(scheduled.size()) + " scheduled";
        };
        for (int phase = 0; phase < 4 && failure.empty(); ++phase) {
            const bool growing = phase % 2 == 0;
            const std::size_t goal = growing ? (phase == 0 ? largest : largest / 2) : 0;
            while (failure.empty() && (growing ? scheduled.size() < goal : !scheduled.empty())) {
                // Toward the phase's goal: mostly additions while growing,
                // mostly cancels while shrinking, reactivations throughout.
                const std::size_t roll = below(8);
                const bool add = scheduled.empty() || (growing ? roll < 5 : roll == 0);
                const bool cancel = !add && (growing ? roll == 7 : roll >= 4);
                const detail::NoticeSet& set = *detail::activeContext().notices;
                indexed = indexed || set.indexed();
                droppedAgain = droppedAgain || (indexed && !set.indexed());
                tallest = std::max(tallest, set.indexed() ? set.index().height() : 0);
                if (add) {
                    if (idle.empty()) {
                        pool.push_back(std::make_unique<ScriptedProcess>(ScriptedProcess::Body{}, false));
                        idle.push_back(pool.back().get());
                    }
                    ScriptedProcess& p = *idle.back();
                    idle.pop_back();
                    const double t = drawTime();
                    const bool prior = below(2) == 0;
                    const EventNotice* expected = scanPlace(t, prior);
                    p.activateAt(t, prior);
                    scheduled.push_back(&p);
                    expectSuccessor(p, expected, prior ? "activation at, prior," : "activation at");
                    continue;
                }
                ScriptedProcess& p = *scheduled[below(scheduled.size())];
                ScriptedProcess& other = *scheduled[below(scheduled.size())];
                const EventNotice* old = p.notice();
                switch (cancel ? 3 : below(3)) {
                case 0: {
                    // Reactivated later (or earlier): the old notice goes
                    // after the new one has its place.
                    const double t = drawTime();
                    const bool prior = below(2) == 0;
                    const EventNotice* expected = scanPlace(t, prior);
                    if (expected == old)
                        expected = static_cast<const EventNotice*>(old->suc());
                    p.reactivateAt(t, prior);
                    expectSuccessor(p, expected, "reactivation at");
                    break;
                }
                case 1: {
                    // Right before another, at its time; before itself, in
                    // the old notice's place.
                    const EventNotice* expected = &p == &other ? static_cast<const EventNotice*>(old->suc())
                                                               : other.notice();
                    p.reactivateBefore(&other);
                    expectSuccessor(p, expected, "reactivation before");
                    break;
                }
                case 2: {
                    const EventNotice* otherNotice = other.notice();
                    const EventNotice* expected = &p == &other ? static_cast<const EventNotice*>(old->suc())
                                                               : static_cast<const EventNotice*>(otherNotice->suc());
                    if (expected == old)
                        expected = static_cast<const EventNotice*>(old->suc());
                    p.reactivateAfter(&other);
                    expectSuccessor(p, expected, "reactivation after");
                    break;
                }
                default:
                    // Through any process: p is not the current one.
                    other.cancel(&p);
                    scheduled.erase(std::find(scheduled.begin(), scheduled.end(), &p));
                    idle.push_back(&p);
                    break;
                }
                if (placed % 256 == 0 && failure.empty()) {
                    if (auto sound = sim::testing::sequencingSetIsSound(); !sound)
                        failure = sound.message();
                }
            }
        }
        for (auto& p : pool)
            p->out();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(failure, "");
    EXPECT_GT(placed, 3 * static_cast<int>(largest));
    EXPECT_TRUE(indexed) << "the set was never long enough for its index";
    EXPECT_TRUE(droppedAgain) << "the set never shrank enough to drop its index";
    EXPECT_GE(tallest, row.tallest) << "the index never grew as tall as the row means";
}

INSTANTIATE_TEST_SUITE_P(Table, RunSetAtEverySize,
    ::testing::Values(RunSetCase{"distinct_times", 0, 11, 2}, RunSetCase{"few_times_many_ties", 5, 12, 0},
        RunSetCase{"some_ties", 300, 13, 2}),
    sim::testing::CaseName{});

// hold moves the first notice later, keeping its place when nothing else is
// due by then: the index then gives the first entry its new time where it
// stands, when that keeps the tree in order, or files it anew. Many
// processes hold, now and then so briefly that they keep their place, and
// move each other, with the index checked after every change, so that the
// first leaf is at times full, at times alone under a parent.
struct HoldCase {
    const char* name;
    // Holds drawn from {1, 2, 3} when true (many notices of one time), from a
    // continuum otherwise.
    bool ties;
};

class HoldsOfManyProcesses : public ::testing::TestWithParam<HoldCase> {
protected:
    HoldsOfManyProcesses() { detail::checkIndexForTesting(true); }
    ~HoldsOfManyProcesses() override { detail::checkIndexForTesting(false); }
};

TEST_P(HoldsOfManyProcesses, KeepTheIndexExact)
{
    const bool emulated = std::getenv("SIMULATION_UNDER_EMULATOR") != nullptr;
    const int processes = emulated ? 60 : 300;
    const int events = 10 * processes;
    std::mt19937 random(7);
    int made = 0;
    std::string failure;
    int status = runSimulation([&](Simulation& main) {
        std::vector<std::unique_ptr<ScriptedProcess>> holders;
        for (int i = 0; i < processes; ++i) {
            holders.push_back(std::make_unique<ScriptedProcess>([&](ScriptedProcess& self) {
                while (made < events) {
                    ++made;
                    double t = GetParam().ties ? 1.0 + static_cast<double>(random() % 3)
                                               : static_cast<double>(random() % 4096 + 1) / 1024.0;
                    switch (random() % 8) {
                    case 0: {
                        // Another one moves: its notice leaves from anywhere,
                        // taking with it the first time of some leaf.
                        ScriptedProcess& other = *holders[random() % holders.size()];
                        self.cancel(&other);
                        other.activateAfterDelay(t);
                        break;
                    }
                    case 1:
                        // A hold so short that the notice most often keeps its place.
                        self.hold(1e-9);
                        break;
                    default:
                        self.hold(t);
                        break;
                    }
                }
                self.passivate();
            }));
            holders.back()->activateAt(static_cast<double>(random() % 8));
        }
        main.hold(1e9);
        if (auto sound = sim::testing::sequencingSetIsSound(); !sound)
            failure = sound.message();
        for (auto& h : holders)
            h->out();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(failure, "");
    EXPECT_GE(made, events);
}

INSTANTIATE_TEST_SUITE_P(Table, HoldsOfManyProcesses,
    ::testing::Values(HoldCase{"distinct_times", false}, HoldCase{"many_equal_times", true}), sim::testing::CaseName{});

// From a couple of thousand fibers on one host thread on (loadAheadFibers),
// a hold starts loading what the processes due after the next one will read
// (their stack tops, switch states and notices) before it switches. Each of
// the holders (a hundred more than that) checks that it resumes at exactly
// the time its hold named and that the time never goes back, and the set is
// sound at the end, so that a load ahead that disturbed a switch or the
// set's order would show (and the sanitizer builds see its reads of the
// other processes).
TEST(HoldsOfThousandsOfFibers, ResumeEachAtTheTimeItsHoldNamed)
{
    if (!runsOnFibers())
        GTEST_SKIP() << "fibers only: the load ahead is a fiber path, and as many threads would test nothing more";
    constexpr int processes = static_cast<int>(loadAheadFibers) + 100;
    constexpr int holdsEach = 4;
    std::mt19937 random(11);
    int offTime = 0;
    int backwards = 0;
    int finished = 0;
    double last = 0;
    std::string failure;
    int status = runSimulation([&](Simulation& main) {
        std::vector<std::unique_ptr<ScriptedProcess>> holders;
        for (int i = 0; i < processes; ++i) {
            holders.push_back(std::make_unique<ScriptedProcess>([&](ScriptedProcess& self) {
                for (int k = 0; k < holdsEach; ++k) {
                    const double delay = static_cast<double>(random() % 65536 + 1) / 4096.0;
                    const double due = time() + delay;
                    self.hold(delay);
                    offTime += time() != due ? 1 : 0;
                    backwards += time() < last ? 1 : 0;
                    last = time();
                }
                ++finished;
            }));
            holders.back()->activateAt(0);
        }
        main.hold(1e9);
        if (auto sound = sim::testing::sequencingSetIsSound(); !sound)
            failure = sound.message();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(offTime, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(finished, processes);
    EXPECT_EQ(failure, "");
}

// The index's own answer for the first entry's new time (retimeFirst), in
// the cases the randomised runs meet only rarely: the entry may take its new
// time where it stands only when the tree stays in order, which for an entry
// alone in a leaf under a parent depends on the separator above the leaf,
// and that can lie below the next time (a leaf's first time that left).
struct RetimeCase {
    const char* name;
    // Times 1 .. count filed in order, then the ones listed taken out, then
    // the first entry moved to `to`.
    int count;
    std::vector<int> takenOut;
    double to;
    bool inPlace;
};

class RetimeFirstEntry : public ::testing::TestWithParam<RetimeCase> {};

TEST_P(RetimeFirstEntry, KeepsTheTreeInOrder)
{
    const RetimeCase& row = GetParam();
    detail::SequencingIndex index;
    std::vector<std::unique_ptr<EventNotice>> notices;
    for (int i = 1; i <= row.count; ++i) {
        notices.push_back(std::make_unique<EventNotice>(i, nullptr));
        index.file(*notices.back(), i, false);
    }
    for (int t : row.takenOut) {
        EventNotice* next = t < row.count ? notices[static_cast<std::size_t>(t)].get() : nullptr;
        index.leaving(*notices[static_cast<std::size_t>(t - 1)], t, next);
    }
    ASSERT_TRUE(index.wellFormed());
    const double from = index.entries().front().time;
    EXPECT_EQ(index.retimeFirst(from, row.to), row.inPlace);
    EXPECT_TRUE(index.wellFormed());
    EXPECT_EQ(index.entries().front().time, row.inPlace ? row.to : from);
}

// With L entries to a leaf, filing 1 .. L + 1 in order splits the leaf into
// 1 .. k and k + 1 .. L + 1 (k = (L + 1) / 2), with the separator k + 1.
constexpr int leafEntries = detail::SequencingIndex::leafCapacity;
constexpr int kept = (leafEntries + 1) / 2;

std::vector<int> firstLeafDownTo(int last, std::vector<int> more = {})
{
    // The first leaf's times below `last`, then the others given.
    std::vector<int> out;
    for (int t = 1; t < last; ++t)
        out.push_back(t);
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, RetimeFirstEntry,
    ::testing::Values(
        // One leaf: the root; nothing bounds it but the entry after.
        RetimeCase{"alone_in_the_root_leaf", 3, {1, 2}, 100, true},
        RetimeCase{"below_the_second_entry", 3, {}, 1.5, true},
        RetimeCase{"at_the_second_entry", 3, {}, 2, false},
        // Two leaves: the first holds 1 .. k, the separator is k + 1. Its
        // last entry, alone, is filed anew rather than moved where it
        // stands: moved past the separator it would lie in the second leaf's
        // range, which can happen below that leaf's first time once k + 1
        // has left (the separator stays where it was).
        RetimeCase{"alone_under_a_parent_is_filed_anew", leafEntries + 4, firstLeafDownTo(kept), kept + 0.5, false},
        RetimeCase{"alone_under_a_parent_past_a_separator_below_the_next_time", leafEntries + 4,
            firstLeafDownTo(kept, {kept + 1}), kept + 1.5, false}),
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
