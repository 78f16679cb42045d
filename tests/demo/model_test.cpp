// The model's decisions, the choice of a table and the waiter's order, each
// with the draws or the state set up by the test.

#include <pubs/model.h>

#include <simulation/main_block.h>
#include <simulation/random_generator.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Twelve raw values that make normal(0.5, 0.75) exactly `x`: every unit value
// is `raw` / 32766, twelve of them add up to 6 (raw 16383, x = 0.5) or 12
// (raw 32766, x = 5).
std::vector<int> twelve(int raw)
{
    return std::vector<int>(12, raw);
}

constexpr int half = 16383;  // x = 0.5
constexpr int whole = 32766; // x = 5

TEST(WorkerDecisions, CompareStrictlyAndTakeTwelveDraws)
{
    demo::Worker worker;
    struct Case {
        int raw;
        int beers;
        int seated; // 0: wantsAnotherPub, else staysAtTable(seated)
        bool expected;
    };
    const Case cases[] = {
        {half, 0, 0, true},   // 0.5 * 10 = 5 > 2
        {half, 5, 0, true},   // 0.5 * 5 = 2.5 > 2
        {half, 6, 0, false},  // 0.5 * 4 = 2, not greater
        {whole, 9, 0, true},  // 5 * 1 = 5 > 2
        {whole, 10, 0, false}, // 10 beers: never another pub
        {half, 8, 1, false},  // 0.5 * (2 * 1) = 1, not greater
        {half, 8, 2, true},   // 0.5 * (2 * 2) = 2 > 1
        {half, 9, 4, true},   // 0.5 * (1 * 4) = 2 > 1
        {whole, 9, 1, true},  // 5 * (1 * 1) = 5 > 1
        {whole, 10, 4, false}, // 10 beers: never stays
        {half, 0, 1, true},   // alone with no beers: 0.5 * 10 = 5 > 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.raw << ", beers " << c.beers << ", seated " << c.seated);
        worker.beers = c.beers;
        sim::RawRandomScript script(twelve(c.raw));
        bool decision = c.seated == 0 ? worker.wantsAnotherPub() : worker.staysAtTable(c.seated);
        EXPECT_EQ(decision, c.expected);
        EXPECT_EQ(script.drawsTaken(), 12u);
    }
}

// A pub whose tables are set up by hand: each entry is {group, seated}.
struct Layout {
    const char* what;
    int tables[demo::tablesPerPub][2];
    int wanted;
    int expectedIndex; // -1: none
};

TEST(PubFindTable, PrefersTheOwnGroupThenTheFirstEmptyTable)
{
    const Layout layouts[] = {
        {"all empty", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 2, 0},
        {"own group beats a lower empty table",
         {{0, 0}, {1, 2}, {0, 0}, {0, 0}, {0, 0}, {2, 3}, {0, 0}, {0, 0}}, 2, 5},
        {"a full table of the own group is passed",
         {{3, 1}, {2, 4}, {0, 0}, {2, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 2, 3},
        {"own group full: the first empty table",
         {{2, 4}, {1, 1}, {3, 2}, {2, 4}, {4, 3}, {1, 4}, {0, 0}, {0, 0}}, 2, 6},
        {"no place, though other groups have seats",
         {{2, 4}, {1, 1}, {3, 2}, {2, 4}, {4, 3}, {1, 4}, {3, 1}, {4, 1}}, 2, -1},
        {"the first of two empty tables",
         {{1, 1}, {3, 3}, {0, 0}, {4, 2}, {0, 0}, {1, 4}, {3, 1}, {4, 1}}, 2, 2},
        {"the first of two tables of the own group",
         {{1, 1}, {2, 3}, {0, 0}, {2, 1}, {0, 0}, {1, 4}, {3, 1}, {4, 1}}, 2, 1},
        {"every table full", {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}, 4, -1},
    };
    demo::Pub pub;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.what);
        for (std::size_t i = 0; i < demo::tablesPerPub; ++i) {
            pub.tables[i]->group = layout.tables[i][0];
            pub.tables[i]->freeSeats = demo::seatsPerTable - layout.tables[i][1];
        }
        demo::Table* expected =
            layout.expectedIndex < 0 ? nullptr : pub.tables[static_cast<std::size_t>(layout.expectedIndex)].get();
        EXPECT_EQ(pub.findTable(layout.wanted), expected);
    }
}

// The waiter serves the favoured group's tables first and each queue in order
// of arrival, 5 minutes a table; a table queueing while the waiter is busy is
// served right after, with no further wake-up.
TEST(PubWaiter, ServesTheFavouredGroupFirstOneTableEveryFiveMinutes)
{
    struct Observation {
        double time;
        std::vector<demo::Table*> priority;
        std::vector<demo::Table*> other;
    };
    std::vector<Observation> seen;
    demo::Table* t[4] = {};

    sim::runSimulation([&](sim::Simulation& block) {
        auto pub = std::make_unique<demo::Pub>();
        pub->favouredGroup = 2;
        for (std::size_t i = 0; i < 4; ++i)
            t[i] = pub->tables[i].get();
        auto look = [&] {
            Observation o{sim::time(), {}, {}};
            for (auto* l = pub->priorityQueue.first(); l != nullptr; l = l->suc())
                o.priority.push_back(static_cast<demo::Table*>(l));
            for (auto* l = pub->otherQueue.first(); l != nullptr; l = l->suc())
                o.other.push_back(static_cast<demo::Table*>(l));
            seen.push_back(o);
        };
        // Tables with no guests reset their group and wait when the waiter
        // lets them go, so they stay quiet.
        t[0]->group = 1;
        t[1]->group = 2;
        t[2]->group = 1;
        t[0]->queueForWaiter();
        t[1]->queueForWaiter();
        t[2]->queueForWaiter();
        look();          // time 0: nobody served yet
        block.hold(1);   // the waiter took table 2 at time 0
        look();
        block.hold(5);   // table 1 taken at time 5
        look();
        t[3]->group = 2; // favoured, queues behind table 3 while the waiter is busy
        t[3]->queueForWaiter();
        look();
        block.hold(5);   // time 11: table 4 went first at time 10
        look();
        block.hold(5);   // time 16: table 3 taken at time 15
        look();
        block.hold(10);  // time 26: all served, the waiter idle
        look();
        t[0]->group = 3; // an idle waiter is woken by the queueing table
        t[0]->queueForWaiter();
        block.hold(1);
        look();
    });

    using V = std::vector<demo::Table*>;
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0].priority, V({t[1]}));
    EXPECT_EQ(seen[0].other, V({t[0], t[2]}));
    EXPECT_EQ(seen[1].priority, V());
    EXPECT_EQ(seen[1].other, V({t[0], t[2]}));
    EXPECT_EQ(seen[2].other, V({t[2]}));
    EXPECT_EQ(seen[3].priority, V({t[3]}));
    EXPECT_EQ(seen[3].other, V({t[2]}));
    EXPECT_EQ(seen[4].time, 11);
    EXPECT_EQ(seen[4].priority, V());
    EXPECT_EQ(seen[4].other, V({t[2]}));
    EXPECT_EQ(seen[5].other, V());
    EXPECT_EQ(seen[6].priority, V());
    EXPECT_EQ(seen[6].other, V());
    EXPECT_EQ(seen[7].time, 27);
    EXPECT_EQ(seen[7].other, V());
}

// A table's drink and its leave passes, with every draw chosen: each guest's
// decision value x is 5 (stays, unless at 10 beers), 0.5 (stays only when the
// seated count is above 1, at 8 beers) or -4 (leaves).
TEST(TableLeavePasses, DecideAgainAfterEachDepartureUntilNobodyLeaves)
{
    constexpr int high = whole, mid = half, low = 0;
    struct Case {
        const char* what;
        int beers[3];              // before the drink
        std::vector<int> decisions; // the raw value of each decision, in order
        std::vector<int> stay;     // guests left at the table, by position
        std::vector<int> leave;    // guests let go, in the order they left
    };
    const std::vector<Case> cases = {
        {"a departure makes everybody decide again; a pass with no departure ends it",
         {7, 7, 7}, {mid, low, mid, high, high}, {0, 2}, {1}},
        {"the smaller count sends the rest home one pass after another",
         {7, 7, 7}, {mid, low, mid, low, mid}, {}, {1, 0, 2}},
        {"nobody leaves: one pass", {7, 7, 7}, {mid, mid, mid}, {0, 1, 2}, {}},
        {"a guest reaching 10 beers leaves whatever it draws",
         {9, 0, 3}, {high, high, high, high, high}, {1, 2}, {0}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> stayed, left;
        int freeSeats = -1, group = -1;
        std::size_t draws = 0;

        sim::runSimulation([&](sim::Simulation& block) {
            auto pub = std::make_unique<demo::Pub>();
            std::unique_ptr<demo::Worker> guests[3];
            demo::Table& table = *pub->tables[0];
            for (int i = 0; i < 3; ++i) {
                guests[i] = std::make_unique<demo::Worker>();
                guests[i]->group = 1;
                guests[i]->beers = c.beers[i];
                guests[i]->into(&table.guests);
            }
            table.group = 1;
            table.freeSeats = 1;
            table.activateAt(0);

            // The drinking period: a unit value of 0 makes it exactly 20
            // minutes, so the table is served at 5 and drinks at 25.
            std::vector<int> raw = {0};
            for (int d : c.decisions)
                raw.insert(raw.end(), 12, d);
            sim::RawRandomScript script(raw);

            block.hold(25);
            // Ahead of the table at 25; let it drink, then look before the
            // leavers run.
            block.reactivateAfter(&table);
            draws = script.drawsTaken();
            for (auto* l = table.guests.first(); l != nullptr; l = l->suc())
                for (int i = 0; i < 3; ++i)
                    if (l == guests[i].get())
                        stayed.push_back(i);
            // The leavers are scheduled right behind the main block, in order.
            for (sim::Process* p = block.nextEv(); p != nullptr; p = p->nextEv())
                for (int i = 0; i < 3; ++i)
                    if (p == guests[i].get())
                        left.push_back(i);
            freeSeats = table.freeSeats;
            group = table.group;
            // They never run: the test ends here.
            for (auto& g : guests)
                block.cancel(g.get());
        });

        EXPECT_EQ(stayed, c.stay);
        EXPECT_EQ(left, c.leave);
        EXPECT_EQ(freeSeats, 1 + static_cast<int>(c.leave.size()));
        EXPECT_EQ(draws, 1 + 12 * c.decisions.size()) << "a decision too many or too few";
        // An emptied table resets its group as it goes idle.
        EXPECT_EQ(group, c.stay.empty() ? 0 : 1);
    }
}

} // namespace
