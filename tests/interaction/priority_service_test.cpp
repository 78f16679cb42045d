// A customer's whole service at a priority resource, preemptions and all,
// through PriorityResource::use(), and what the resource counts: customers,
// not grants, and the figures of each priority.

#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "interaction_texts.h"

namespace sim {
namespace {

using namespace sim::testing;
using End = ServiceOutcome::End;

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string endText(End end)
{
    switch (end) {
    case End::completed:
        return "completed";
    case End::gaveUp:
        return "gave up";
    case End::interrupted:
        return "interrupted";
    case End::refused:
        return "refused";
    case End::resourceGone:
        return "resource gone";
    }
    return "?";
}

std::string outcomeText(const ServiceOutcome& o)
{
    return endText(o.end) + ", left " + number(o.remaining) + ", waited " + number(o.waited) + ", preempted " +
        std::to_string(o.preemptions);
}

// A customer that uses the resource and says how it went.
ScriptedProcess::Body uses(Trace& trace, PriorityResource& r, double service, int priority, double limit = forever)
{
    return [&trace, &r, service, priority, limit](ScriptedProcess& self) {
        const ServiceOutcome o = r.use(1, service, Priority{priority}, limit);
        trace(self.getName(), outcomeText(o) + ", " + interruptState(self) + ", holds " + std::to_string(r.held(self)));
    };
}

class PriorityService : public ::testing::TestWithParam<Scenario> {};

TEST_P(PriorityService, FollowsTheRules)
{
    EXPECT_EQ(traceOf(GetParam()), GetParam().expected);
}

const Scenario serviceScenarios[] = {
    // Job holds from 0, loses the unit at 4 and at 9, and finishes the 6
    // and then the 3 left after each urgent job.
    {"a_preempted_customer_goes_on_with_what_was_left_until_it_is_done",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1, true);
            cast.make("Job", uses(trace, r, 10, 0)).activateAt(0);
            cast.make("Urgent1", uses(trace, r, 2, 5)).activateAt(4);
            cast.make("Urgent2", uses(trace, r, 1, 5)).activateAt(9);
            main.hold(20);
            trace("main", "served " + std::to_string(r.statistics().served()) + ", preemptions " +
                    std::to_string(r.preemptions()) + ", free " + std::to_string(r.available()));
        },
        {"6. Urgent1: completed, left 0, waited 0, preempted 0, interrupted no cause 0, holds 0",
            "10. Urgent2: completed, left 0, waited 0, preempted 0, interrupted no cause 0, holds 0",
            "13. Job: completed, left 0, waited 3, preempted 2, interrupted no cause 0, holds 0",
            "20. main: served 3, preemptions 2, free 1"}},

    // The limit is the time waited in all: 2 before the first grant, then 3
    // of the 8 that the urgent job takes.
    {"the_limit_counts_every_wait_and_the_customer_gives_up_with_what_was_left",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1, true);
            cast.make("First", uses(trace, r, 2, 1)).activateAt(0);
            cast.make("Job", uses(trace, r, 10, 0, 5)).activateAt(0);
            cast.make("Urgent", uses(trace, r, 8, 9)).activateAt(4);
            main.hold(20);
            trace("main", "given up " + std::to_string(r.statistics().gaveUp()) + ", waiting '" + names(r.waiting()) +
                    "'");
        },
        {"2. First: completed, left 0, waited 0, preempted 0, interrupted no cause 0, holds 0",
            "7. Job: gave up, left 8, waited 5, preempted 1, interrupted no cause 0, holds 0",
            "12. Urgent: completed, left 0, waited 0, preempted 0, interrupted no cause 0, holds 0",
            "20. main: given up 1, waiting ''"}},

    // Any other interrupt ends the service, the units given back at once to
    // the one waiting, and leaves its cause for the customer to read.
    {"another_interrupt_ends_the_service_and_the_units_go_back",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1, true);
            auto& job = cast.make("Job", uses(trace, r, 10, 0));
            job.activateAt(0);
            cast.make("Next", uses(trace, r, 1, 0)).activateAt(1);
            main.hold(3);
            job.interrupt(7);
            main.hold(10);
        },
        {"3. Job: interrupted, left 7, waited 0, preempted 0, interrupted yes cause 7, holds 0",
            "4. Next: completed, left 0, waited 2, preempted 0, interrupted no cause 0, holds 0"}},

    {"an_interrupt_while_the_customer_waits_ends_the_service_unserved",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1);
            r.acquire(1);
            auto& job = cast.make("Job", uses(trace, r, 10, 0));
            job.activateAt(0);
            main.hold(2);
            job.interrupt(4);
            main.hold(1);
            trace("main", "waiting '" + names(r.waiting()) + "', given up " + std::to_string(r.statistics().gaveUp()));
        },
        {"2. Job: interrupted, left 10, waited 2, preempted 0, interrupted yes cause 4, holds 0",
            "3. main: waiting '', given up 1"}},

    // V is granted the unit by H's release and loses it to H's urgent
    // request before it runs: it waits again and is served when H is done.
    // Priority 0 served two customers, H's first request and V.
    {"a_grant_taken_back_before_the_customer_ran_is_waited_for_again",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1, true);
            cast.make("H", [&](ScriptedProcess& self) {
                    r.acquire(1);
                    self.hold(1);
                    r.release(1);
                    r.acquire(1, Priority{9});
                    self.hold(2);
                    r.release(1);
                })
                .activateAt(0);
            cast.make("V", uses(trace, r, 5, 0)).activateAt(0);
            main.hold(10);
            trace("main", "V's priority: served " + std::to_string(r.statistics(Priority{0}).served()) +
                    ", resumed " + std::to_string(r.statistics(Priority{0}).resumed()) + ", preemptions " +
                    std::to_string(r.statistics(Priority{0}).preemptions()));
        },
        {"8. V: completed, left 0, waited 3, preempted 1, interrupted no cause 0, holds 0",
            "10. main: V's priority: served 2, resumed 1, preemptions 1"}},

    // A service of 0 waits for the units and gives them back at once.
    {"a_service_of_zero_waits_for_the_units_and_gives_them_back",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1);
            r.acquire(1);
            cast.make("Job", uses(trace, r, 0, 0)).activateAt(0);
            main.hold(3);
            r.release(1);
            trace("main", "free " + std::to_string(r.available()) + ", set " + order());
            main.hold(1);
            trace("main", "free " + std::to_string(r.available()));
        },
        {"3. main: free 0, set Simulation@3. Job@3.",
            "3. Job: completed, left 0, waited 3, preempted 0, interrupted no cause 0, holds 0", "4. main: free 1"}},

    {"a_resource_destroyed_while_the_customer_waits_or_holds_ends_the_service",
        [](Simulation& main, Trace& trace, Cast& cast) {
            auto r = std::make_unique<PriorityResource>(1);
            PriorityResource& resource = *r;
            for (const char* name : {"Holder", "Waiter"})
                cast.make(name, [&trace, &resource](ScriptedProcess& self) {
                        const ServiceOutcome o = resource.use(1, 10);
                        trace(self.getName(), outcomeText(o));
                    })
                    .activateAt(0);
            main.hold(3);
            r.reset();
            main.hold(10);
        },
        {"3. Waiter: resource gone, left 10, waited 3, preempted 0", "10. Holder: resource gone, left 0, waited 0, "
                                                                       "preempted 0"}},

    // The customer destroyed while it holds the unit gives it back as its
    // body unwinds: the one waiting is served at once.
    {"a_customer_destroyed_while_it_holds_gives_the_units_back",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1);
            cast.make("Gone", uses(trace, r, 10, 0)).activateAt(0);
            cast.make("Next", uses(trace, r, 1, 0)).activateAt(0);
            main.hold(2);
            cast.processes.front().reset();
            trace("main", "Gone destroyed, free " + std::to_string(r.available()) + ", set " + order());
            main.hold(5);
        },
        {"2. main: Gone destroyed, free 0, set Simulation@2. Next@2.",
            "3. Next: completed, left 0, waited 2, preempted 0, interrupted no cause 0, holds 0"}},

    // The interrupt flag of a preemption is the call's own, and an
    // interrupt that came before the call is forgotten as it begins.
    {"neither_a_preemption_nor_an_earlier_interrupt_is_left_in_the_flag",
        [](Simulation& main, Trace& trace, Cast& cast) {
            PriorityResource r(1, true);
            auto& job = cast.make("Job", [&](ScriptedProcess& self) {
                self.hold(2);
                trace("Job", "hold cut short, " + interruptState(self));
                const ServiceOutcome o = r.use(1, 4);
                trace("Job", outcomeText(o) + ", " + interruptState(self));
            });
            job.activateAt(0);
            cast.make("Urgent", uses(trace, r, 1, 3)).activateAt(3);
            main.hold(1);
            job.interrupt(2);
            main.hold(10);
        },
        {"1. Job: hold cut short, interrupted yes cause 2",
            "4. Urgent: completed, left 0, waited 0, preempted 0, interrupted no cause 0, holds 0",
            "6. Job: completed, left 0, waited 1, preempted 1, interrupted no cause 0"}},
};

INSTANTIATE_TEST_SUITE_P(Use, PriorityService, ::testing::ValuesIn(serviceScenarios), sim::testing::CaseName{});

// Requests that could never be served are refused at once, with nothing
// done: no wait, no units taken, nothing counted.
struct RefusedUse {
    const char* name;
    int units;
    double service;
};

class RefusedService : public ::testing::TestWithParam<RefusedUse> {};

TEST_P(RefusedService, ChangesNothing)
{
    runSimulation([](Simulation&) {
        PriorityResource r(2);
        const ServiceOutcome o = r.use(GetParam().units, GetParam().service);
        EXPECT_EQ(o.end, End::refused);
        EXPECT_EQ(o.waited, 0);
        EXPECT_EQ(r.available(), 2);
        EXPECT_EQ(r.statistics().served(), 0);
        EXPECT_EQ(time(), 0);
    });
}

const RefusedUse refusedUses[] = {
    {"no_units", 0, 1},
    {"fewer_than_no_units", -1, 1},
    {"more_units_than_the_resource_has", 3, 1},
    {"a_service_below_zero", 1, -1},
    {"a_service_that_is_not_a_number", 1, std::numeric_limits<double>::quiet_NaN()},
    {"an_endless_service", 1, std::numeric_limits<double>::infinity()},
};

INSTANTIATE_TEST_SUITE_P(Use, RefusedService, ::testing::ValuesIn(refusedUses), sim::testing::CaseName{});

// Low-priority customers arrive every 3 and each needs 4.25; an urgent job
// arrives every 5 and needs 1. Each low customer resumes its service after
// every preemption, written by hand as a model would write it without use():
// served() still counts each customer once.
TEST(PriorityCustomers, AHandWrittenResumeLoopIsCountedOncePerCustomer)
{
    runSimulation([](Simulation& main) {
        PriorityResource r(1, true);
        std::vector<std::unique_ptr<ScriptedProcess>> customers;
        int preempted = 0;
        auto arrive = [&](double at, int priority, double service) {
            customers.push_back(std::make_unique<ScriptedProcess>([&r, &preempted, priority, service](ScriptedProcess& self) {
                double left = service;
                while (left > 0) {
                    if (!r.acquire(1, Priority{priority})) {
                        ++preempted; // granted and taken back before it ran
                        continue;
                    }
                    left = self.holdInterruptibly(left);
                    if (r.held(self) == 0) {
                        ++preempted;
                        continue;
                    }
                    r.release(1);
                    left = 0;
                }
            }));
            customers.back()->activateAt(at);
        };
        for (int i = 0; i < 10; ++i)
            arrive(3.0 * i, 0, 4.25);
        for (int i = 1; i <= 6; ++i)
            arrive(5.0 * i + 0.5, 1, 1);
        main.hold(100);
        ASSERT_GT(preempted, 0);
        EXPECT_EQ(r.preemptions(), preempted);
        EXPECT_EQ(r.statistics().served(), 16);
        EXPECT_EQ(r.statistics(Priority{0}).served(), 10);
        EXPECT_EQ(r.statistics(Priority{0}).resumed(), preempted);
        EXPECT_EQ(r.statistics(Priority{1}).served(), 6);
        EXPECT_EQ(r.statistics(Priority{1}).preemptions(), 0);
    });
}

// Figures of each priority, worked out by hand. A (priority 0) holds from 0
// to 2; B (priority 0) waits from 1 to 2 and holds from 2; U (priority 2)
// preempts B at 3 and holds to 5; C (priority 1) asks at 4 with a limit of
// 0.5 and gives up; B waits from 3 to 5 again and finishes at 8.
TEST(PriorityCustomers, EachPriorityKeepsItsOwnFigures)
{
    runSimulation([](Simulation& main) {
        PriorityResource r(1, true);
        ScriptedProcess a([&](ScriptedProcess&) { r.use(1, 2); });
        ScriptedProcess b([&](ScriptedProcess&) { r.use(1, 4); });
        ScriptedProcess u([&](ScriptedProcess&) { r.use(1, 2, Priority{2}); });
        ScriptedProcess c([&](ScriptedProcess&) { r.use(1, 1, Priority{1}, 0.5); });
        a.activateAt(0);
        b.activateAt(1);
        u.activateAt(3);
        c.activateAt(4);
        main.hold(10);
        const PriorityClassStatistics& low = r.statistics(Priority{0});
        EXPECT_EQ(low.served(), 2);
        EXPECT_DOUBLE_EQ(low.waits().mean(), 0.5); // 0 for A, 1 for B
        EXPECT_EQ(low.resumed(), 1);
        EXPECT_DOUBLE_EQ(low.resumeWaits().mean(), 2.0);
        EXPECT_EQ(low.preemptions(), 1);
        EXPECT_EQ(low.gaveUp(), 0);
        const PriorityClassStatistics& middle = r.statistics(Priority{1});
        EXPECT_EQ(middle.served(), 0);
        EXPECT_EQ(middle.gaveUp(), 1);
        EXPECT_EQ(r.statistics(Priority{2}).served(), 1);
        EXPECT_EQ(r.statistics(Priority{7}).served(), 0) << "a priority never seen";
        EXPECT_EQ(r.priorityClasses().size(), 3u);
        EXPECT_EQ(r.statistics().served(), 3);
        EXPECT_DOUBLE_EQ(r.statistics().utilisation(), 0.8); // busy from 0 to 8 of 10
        r.resetStatistics();
        EXPECT_TRUE(r.priorityClasses().empty());
        EXPECT_EQ(r.preemptions(), 0);
    });
}

// The same customers served once through use() and once through the loop a
// model writes by hand: every service ends at the same time and the
// resource's figures agree, so the two count the same way.
TEST(PriorityCustomers, UseAndTheHandWrittenLoopGiveTheSameRun)
{
    struct Run {
        std::vector<double> ends;
        long long served = 0;
        long long preemptions = 0;
        long long resumed = 0;
        double meanWait = 0;
        double utilisation = 0;
    };
    auto run = [](bool byUse) {
        Run result;
        std::mt19937 random(11);
        std::uniform_real_distribution<double> uniform(0, 1);
        runSimulation([&](Simulation& main) {
            PriorityResource r(2, true);
            std::vector<std::unique_ptr<ScriptedProcess>> customers;
            result.ends.assign(60, -1);
            double at = 0;
            for (int i = 0; i < 60; ++i) {
                at += uniform(random) * 2;
                const int priority = static_cast<int>(uniform(random) * 3);
                const double service = 0.5 + uniform(random) * 4;
                customers.push_back(std::make_unique<ScriptedProcess>([&, i, priority, service](ScriptedProcess& self) {
                    if (byUse) {
                        r.use(1, service, Priority{priority});
                    } else {
                        double left = service;
                        for (;;) {
                            if (!r.acquire(1, Priority{priority}))
                                continue;
                            left = self.holdInterruptibly(left);
                            if (r.held(self) == 0 && left > 0)
                                continue; // preempted: what is left, later
                            if (r.held(self) > 0)
                                r.release(1);
                            break;
                        }
                    }
                    result.ends[static_cast<std::size_t>(i)] = time();
                }));
                customers.back()->activateAt(at);
            }
            main.hold(1000);
            result.served = r.statistics().served();
            result.preemptions = r.preemptions();
            for (const auto& [priority, figures] : r.priorityClasses())
                result.resumed += figures.resumed();
            result.meanWait = r.statistics().waits().mean();
            result.utilisation = r.statistics().utilisation();
        });
        return result;
    };
    const Run byUse = run(true);
    const Run byHand = run(false);
    EXPECT_EQ(byUse.ends, byHand.ends);
    EXPECT_EQ(byUse.served, 60);
    EXPECT_EQ(byHand.served, 60);
    EXPECT_GT(byUse.preemptions, 0);
    EXPECT_EQ(byUse.preemptions, byHand.preemptions);
    EXPECT_EQ(byUse.resumed, byHand.resumed);
    EXPECT_DOUBLE_EQ(byUse.meanWait, byHand.meanWait);
    EXPECT_DOUBLE_EQ(byUse.utilisation, byHand.utilisation);
}

} // namespace
} // namespace sim
