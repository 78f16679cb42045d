// What the interrupt flag tells after each waiting operation: the interrupts
// that came while that operation was under way, never one that an earlier
// operation reported already. A model that reads the flag after every
// operation then counts each interrupt once.

#include <simulation/event.h>
#include <simulation/level.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/store.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "case_name.h"
#include "interaction_texts.h"

namespace sim {
namespace {

using namespace sim::testing;

// One of each waiting object, each able to serve one request at once.
struct Objects {
    Objects() { triggered.trigger(); }
    Resource resource{1};
    Resource empty{0};
    PriorityResource priority{1};
    Event triggered;
    Store<int> store{2};
    Level level{LevelOptions{.capacity = 10, .initial = 5}};
};

struct Operation {
    const char* name;
    std::function<void(Objects&)> run;
    friend void PrintTo(const Operation& o, std::ostream* out) { *out << o.name; }
};

class InterruptFlagAfter : public ::testing::TestWithParam<Operation> {};

// A's hold is cut short by an interrupt, which the hold reports; the
// operation that follows is served (or refused) at once and must not report
// that interrupt again.
TEST_P(InterruptFlagAfter, AnOperationServedOrRefusedAtOnceReportsNoEarlierInterrupt)
{
    Trace trace;
    runSimulation([&](Simulation& main) {
        Objects objects;
        objects.store.put(1);
        ScriptedProcess a([&](ScriptedProcess& self) {
            self.hold(10);
            trace("A", "hold cut short, " + interruptState(self));
            GetParam().run(objects);
            trace("A", std::string(GetParam().name) + ", " + interruptState(self));
        });
        a.setName("A");
        a.activateAt(0);
        main.hold(1);
        a.interrupt(5);
        main.hold(1);
    });
    EXPECT_EQ(trace.lines, (Lines{"1. A: hold cut short, interrupted yes cause 5",
                               std::string("1. A: ") + GetParam().name + ", interrupted no cause 0"}));
}

const Operation operations[] = {
    {"resource_acquire", [](Objects& o) { o.resource.acquire(1); }},
    {"resource_acquire_with_a_limit", [](Objects& o) { o.resource.acquire(1, 5); }},
    {"resource_acquire_refused_by_a_limit_of_zero", [](Objects& o) { o.empty.acquire(1, 0); }},
    {"priority_resource_acquire", [](Objects& o) { o.priority.acquire(1); }},
    {"event_wait", [](Objects& o) { o.triggered.wait(); }},
    {"event_wait_any", [](Objects& o) { waitAny({&o.triggered}); }},
    {"event_wait_all", [](Objects& o) { waitAll({&o.triggered}); }},
    {"store_get", [](Objects& o) { o.store.get(); }},
    {"store_put", [](Objects& o) { o.store.put(2); }},
    {"store_get_refused_by_a_limit_of_zero", [](Objects& o) { o.store.get(0, [](const int&) { return false; }); }},
    {"level_get", [](Objects& o) { o.level.get(1); }},
    {"level_put", [](Objects& o) { o.level.put(1); }},
    {"level_get_refused_by_a_limit_of_zero", [](Objects& o) { o.level.get(9, 0); }},
};

INSTANTIATE_TEST_SUITE_P(EachWaitingOperation, InterruptFlagAfter, ::testing::ValuesIn(operations),
    sim::testing::CaseName{});

class InterruptFlagScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(InterruptFlagScenario, FollowsTheRules)
{
    EXPECT_EQ(traceOf(GetParam()), GetParam().expected);
}

const Scenario flagScenarios[] = {
    // The interrupt comes after the trigger served A and before A ran: the
    // wait that was under way reports it (served, and interrupted), and the
    // next one, served at once, does not.
    {"an_interrupt_after_the_service_is_reported_by_that_wait_only",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Event e;
            Store<int> s;
            s.put(1);
            auto& a = cast.make("A", [&](ScriptedProcess& self) {
                bool got = e.wait();
                trace("A", "wait " + yesNo(got) + ", " + interruptState(self));
                bool item = s.get().has_value();
                trace("A", "get " + yesNo(item) + ", " + interruptState(self));
            });
            a.activateAt(0);
            main.hold(1);
            e.trigger();
            a.interrupt(3);
            main.hold(1);
        },
        {"1. A: wait yes, interrupted yes cause 3", "1. A: get yes, interrupted no cause 0"}},

    // A plain acquire that an interrupt wakes queues again and returns only
    // with its units; it reports the interrupt, and the next acquire, served
    // at once, does not.
    {"a_plain_acquire_reports_an_interrupt_that_came_while_it_waited",
        [](Simulation& main, Trace& trace, Cast& cast) {
            Resource r(0);
            auto& a = cast.make("A", [&](ScriptedProcess& self) {
                r.acquire(1);
                trace("A", "got 1, " + interruptState(self));
                r.release(1);
                r.acquire(1);
                trace("A", "got 1 again, " + interruptState(self));
            });
            a.activateAt(0);
            main.hold(1);
            a.interrupt(2);
            main.hold(1);
            r.release(1);
            main.hold(1);
        },
        {"2. A: got 1, interrupted yes cause 2", "2. A: got 1 again, interrupted no cause 0"}},

    // A model that counts what it reads after every operation: three
    // interrupts, each cutting a hold short, counted three times, although
    // every acquire after them is served at once.
    {"a_model_that_reads_the_flag_after_every_operation_counts_each_interrupt_once",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1);
            int counted = 0;
            auto& a = cast.make("A", [&](ScriptedProcess& self) {
                for (int round = 0; round < 4; ++round) {
                    r.acquire(1);
                    counted += self.interrupted() ? 1 : 0;
                    self.hold(10);
                    counted += self.interrupted() ? 1 : 0;
                    r.release(1);
                }
                trace("A", "counted " + std::to_string(counted));
            });
            a.activateAt(0);
            for (int i = 0; i < 3; ++i) {
                main.hold(1);
                a.interrupt(1);
            }
            main.hold(50);
        },
        {"13. A: counted 3"}},
};

INSTANTIATE_TEST_SUITE_P(InterruptFlag, InterruptFlagScenario, ::testing::ValuesIn(flagScenarios),
    sim::testing::CaseName{});

} // namespace
} // namespace sim
