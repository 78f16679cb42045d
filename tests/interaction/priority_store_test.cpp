// A store whose items are taken most urgent first, scenario by scenario:
// each runs a small model in a main block and compares the trace with the
// exact sequence that the rules give. Waiting, limits, filters and the end
// of waits are those of Store, which shares the code; what is checked here is
// the order of the items and the places where that order meets the queues.

#include <simulation/main_block.h>
#include <simulation/priority_store.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "case_name.h"
#include "interaction_texts.h"

namespace sim {
namespace {

using namespace sim::testing;

using Names = PriorityStore<std::string>;

// "name:priority" for each item, in the order gets take them.
std::string contents(const Names& s)
{
    std::string text;
    for (const auto& [priority, item] : s.items())
        text += (text.empty() ? "" : " ") + item + ":" + std::to_string(priority.value);
    return text;
}

std::string taken(const std::optional<std::string>& item)
{
    return item ? *item : std::string("none");
}

ScriptedProcess::Body gets(Trace& trace, Names& s, double limit = forever, Names::Filter filter = {})
{
    return [&trace, &s, limit, filter](ScriptedProcess& self) {
        trace(self.getName(), "gets");
        trace(self.getName(), "got " + taken(s.get(limit, filter)));
    };
}

class PriorityStoreScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(PriorityStoreScenario, FollowsTheRules)
{
    EXPECT_EQ(traceOf(GetParam()), GetParam().expected);
}

const Scenario scenarios[] = {
    {"gets_take_the_most_urgent_item_and_the_oldest_among_equals",
        [](Simulation&, Trace& trace, Cast&) {
            Names s;
            s.put("a", Priority{1});
            s.put("b", Priority{3});
            s.put("c", Priority{1});
            s.put("d", Priority{3});
            s.put("e");
            s.put("f", Priority{-2});
            s.put("g", Priority{2});
            trace("main", contents(s));
            std::string order;
            while (std::optional<std::string> item = s.get(0))
                order += *item;
            trace("main", "taken " + order + ", size " + std::to_string(s.size()));
        },
        {"0. main: b:3 d:3 g:2 a:1 c:1 e:0 f:-2", "0. main: taken bdgacef, size 0"}},

    // A filter passes over more urgent items that it does not accept.
    {"a_filter_takes_the_most_urgent_item_it_accepts",
        [](Simulation&, Trace& trace, Cast&) {
            Names s;
            s.put("apple", Priority{1});
            s.put("bean", Priority{5});
            s.put("avocado", Priority{4});
            s.put("apricot", Priority{4});
            auto startsWithA = [](const std::string& item) { return item[0] == 'a'; };
            const std::string first = taken(s.get(0, startsWithA));
            const std::string second = taken(s.get(0, startsWithA));
            const std::string none = taken(s.get(0, [](const std::string& item) { return item == "cherry"; }));
            trace("main", first + " " + second + " " + none + ", left " + contents(s));
        },
        {"0. main: avocado apricot none, left bean:5 apple:1"}},

    // Waiting gets are served in order of arrival, each with the most
    // urgent item there when it is served (B, served by the second put, runs
    // first: each put's wake-up goes right behind the putter).
    {"waiting_gets_are_served_first_to_last_as_items_come",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Names s;
            cast.make("A", gets(trace, s)).activateAt(0);
            cast.make("B", gets(trace, s)).activateAt(0);
            main.hold(1);
            s.put("low", Priority{0});
            trace("main", "put low, set " + order());
            s.put("high", Priority{9});
            s.put("middle", Priority{5});
            trace("main", "left " + contents(s));
            main.hold(1);
        },
        {"0. A: gets", "0. B: gets", "1. main: put low, set Simulation@1. A@1.", "1. main: left middle:5",
            "1. B: got high", "1. A: got low"}},

    // Puts into a full store wait in order of arrival, whatever the
    // priority of their items; once in, the items are taken by priority.
    {"puts_wait_in_order_of_arrival_whatever_their_priority",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Names s(2);
            s.put("old", Priority{1});
            s.put("older", Priority{1});
            cast.make("P", [&](ScriptedProcess&) {
                    trace("P", "puts low");
                    trace("P", "put " + yesNo(s.put("low", Priority{0})));
                })
                .activateAt(0);
            cast.make("Q", [&](ScriptedProcess&) {
                    trace("Q", "puts urgent");
                    trace("Q", "put " + yesNo(s.put("urgent", Priority{7})));
                })
                .activateAt(0);
            main.hold(1);
            const std::string putters = names(s.putters());
            const std::string first = taken(s.get());
            trace("main", "putters '" + putters + "', got " + first);
            trace("main", contents(s));
            main.hold(1);
            const std::string second = taken(s.get());
            trace("main", "got " + second + ", " + contents(s));
            main.hold(1);
            trace("main", contents(s));
        },
        {"0. P: puts low", "0. Q: puts urgent", "1. main: putters 'P | Q', got old", "1. main: older:1 low:0",
            "1. P: put yes", "2. main: got older, urgent:7 low:0", "2. Q: put yes", "3. main: urgent:7 low:0"}},

    {"limits_bound_the_waits_and_a_destroyed_store_ends_them",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto s = std::make_unique<Names>(1);
            s->put("full", Priority{2});
            bool refused = s->put("more", 0);
            trace("main", "put with no wait into a full store " + yesNo(refused));
            cast.make("Picky", gets(trace, *s, 2, [](const std::string& item) { return item == "other"; }))
                .activateAt(0);
            cast.make("Putter", [&, store = s.get()](ScriptedProcess&) {
                    trace("Putter", "puts");
                    trace("Putter", "put " + yesNo(store->put("late", Priority{1})));
                })
                .activateAt(0);
            main.hold(3);
            s.reset();
            main.hold(1);
        },
        {"0. main: put with no wait into a full store no", "0. Picky: gets", "0. Putter: puts", "2. Picky: got none",
            "3. Putter: put no"}},
};

INSTANTIATE_TEST_SUITE_P(PriorityStores, PriorityStoreScenario, ::testing::ValuesIn(scenarios),
    sim::testing::CaseName{});

// What a priority store records is what a store records: the items over
// time, the waits and the requests given up. G waits from 0 and is served at
// 2; the store holds 1 item from 2 to 4 and 2 from 4 to 10.
TEST(PriorityStoreFigures, AreThoseOfAStore)
{
    runSimulation([](Simulation& main) {
        PriorityStore<int> s;
        ScriptedProcess g([&](ScriptedProcess&) { s.get(); });
        g.activateAt(0);
        main.hold(2);
        s.put(1, Priority{3});
        s.put(2);
        main.hold(2);
        s.put(3, Priority{1});
        main.hold(6);
        const ContentStatistics& stats = s.statistics();
        EXPECT_EQ(stats.getterWaits().count(), 1);
        EXPECT_DOUBLE_EQ(stats.getterWaits().mean(), 2.0);
        EXPECT_EQ(stats.putterWaits().count(), 3);
        EXPECT_DOUBLE_EQ(stats.contents().mean(), 1.4); // (1 * 2 + 2 * 6) / 10
        EXPECT_EQ(s.items().begin()->second, 3) << "the more urgent of the two left";
    });
}

// Items move, never copied, in a priority store as in a store.
TEST(PriorityStoreFigures, MoveOnlyItemsPassThrough)
{
    runSimulation([](Simulation&) {
        PriorityStore<std::unique_ptr<int>> s(2);
        EXPECT_TRUE(s.put(std::make_unique<int>(1)));
        EXPECT_TRUE(s.put(std::make_unique<int>(2), Priority{1}));
        EXPECT_FALSE(s.put(std::make_unique<int>(3), 0)) << "the store is full";
        std::optional<std::unique_ptr<int>> item = s.get(0);
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(**item, 2);
    });
}

} // namespace
} // namespace sim
