// Processes made of callables and processes that a simulation owns,
// scenario by scenario: each runs a small model and compares its trace
// (time, process, step) with the exact sequence that the rules give.

#include <simulation/event.h>
#include <simulation/function_process.h>
#include <simulation/main_block.h>
#include <simulation/process_handle.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "case_name.h"
#include "interaction_texts.h"

namespace sim {
namespace {

using namespace sim::testing;

// Plays small models of processes built from callables or classes, some held as local objects and
// others started through the main block, which then owns and destroys them. Each row of the table
// pairs a model with its exact trace, and the parameterised test compares the two. Handles and
// tasks returned by the start calls stay usable after their process is gone, so the rows can join,
// interrupt and query it at different points of its life. Much of the expected order rests on main
// keeping the processor until it holds, joins or returns.
class OwnedProcessScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(OwnedProcessScenario, FollowsTheRules)
{
    EXPECT_EQ(traceOf(GetParam()), GetParam().expected);
}

// "owned <n>": the processes the block owns now.
std::string owned(const Simulation& main) { return "owned " + std::to_string(main.ownedProcesses()); }

const Scenario scenarios[] = {
    {"a_function_process_gets_itself_and_its_arguments_and_holds_through_itself",
        [](Simulation& main, Trace& trace, Cast&) {
            FunctionProcess p(
                [&](Process& self, int id, const std::string& word) {
                    // Until setName is called, a process is named "Process " and its address. The
                    // address differs from run to run, so the trace gets the fixed word "unnamed"
                    // instead.
                    trace(self.getName() == "Process " + addressText(&self) ? "unnamed" : "named",
                        word + " " + std::to_string(id));
                    // Starting at 1 and holding for id, which is 3, gives the "held" line at 4.
                    self.hold(id);
                    trace("p", "held");
                },
                3, std::string("customer"));
            p.activateAt(1);
            main.hold(10);
            trace("main", std::string("p terminated ") + yesNo(p.isTerminated()));
        },
        {"1. unnamed: customer 3", "4. p: held", "10. main: p terminated yes"}},

    {"a_callable_without_a_process_parameter_gets_only_its_arguments",
        [](Simulation& main, Trace& trace, Cast&) {
            // With no Process parameter, the body reaches its own process through current().
            FunctionProcess p([&](int n) { trace("p", "got " + std::to_string(n) + ", current " + current()->getName()); }, 7);
            p.setName("P");
            // Unlike start, activateNow hands over the processor at once, so p traces before
            // main's next line does.
            p.activateNow();
            trace("main", "after activateNow");
            main.hold(1);
        },
        {"0. p: got 7, current P", "0. main: after activateNow"}},

    {"start_runs_after_the_starter_at_the_present_time_startAt_and_startAfter_later",
        [](Simulation& main, Trace& trace, Cast&) {
            main.hold(2);
            // The present time is 2, so startAfter(3) means 5, while startAt(4) means 4. The past
            // time -1 is taken as the present, and that process runs before the one started after
            // it.
            main.startAfter(3, [&](Process&) { trace("after", "runs"); });
            main.startAt(4, [&](Process&) { trace("at", "runs"); });
            main.startAt(-1, [&](Process&) { trace("at past", "runs"); });
            main.start([&](Process&) { trace("now", "runs"); });
            // Main has not yet given up the processor, so none of the four has run and all are
            // still owned.
            trace("main", "started, " + owned(main));
            main.hold(10);
            trace("main", owned(main));
        },
        {"2. main: started, owned 4", "2. at past: runs", "2. now: runs", "4. at: runs", "5. after: runs",
            "12. main: owned 0"}},

    {"an_owned_process_is_destroyed_by_the_next_to_take_the_processor_and_its_handle_knows",
        [](Simulation& main, Trace& trace, Cast&) {
            ProcessHandle h = main.start([&](Process& self) {
                self.hold(1);
                trace("p", "ends");
            });
            trace("main", std::string("handle ") + (h.get() != nullptr ? "has it" : "empty") + ", " + owned(main));
            main.hold(2);
            // The process ended at 1 and was destroyed when main took over at 2. The handle still
            // answers that it ended, but get() has nothing left to point to.
            trace("main", std::string("ended ") + yesNo(h.ended()) + " done " + yesNo(h.done()) + " get " +
                    (h.get() != nullptr ? "it" : "none") + ", " + owned(main));
            trace("main", std::string("interrupt answers ") + yesNo(h.interrupt(4)));
        },
        {"0. main: handle has it, owned 1", "1. p: ends", "2. main: ended yes done yes get none, owned 0",
            "2. main: interrupt answers no"}},

    {"start_of_a_class_process_passes_its_arguments_and_owns_it",
        [](Simulation& main, Trace& trace, Cast&) {
            struct Customer : Process {
                Customer(Trace& t, int n)
                    : trace(t)
                    , id(n)
                {
                    setName("Customer " + std::to_string(n));
                }
                ~Customer() override
                {
                    // Comes first because trace and id, and the Customer override of actions(), no
                    // longer exist once the base destructor runs.
                    endThread();
                    trace(getName(), "destroyed");
                }
                void actions() override
                {
                    hold(id);
                    trace(getName(), "leaves");
                }
                Trace& trace;
                int id;
            };
            main.start<Customer>(trace, 2);
            main.start<Customer>(trace, 1);
            // Customer 1 leaves at 1, but the next to take the processor is Customer 2 at 2, so
            // that is when its destruction is traced. Customer 2 leaves at 2 and waits for main,
            // at 5.
            main.hold(5);
            trace("main", owned(main));
        },
        // Each is destroyed as the next process takes the processor.
        {"1. Customer 1: leaves", "2. Customer 1: destroyed", "2. Customer 2: leaves", "5. Customer 2: destroyed",
            "5. main: owned 0"}},

    {"owned_processes_still_scheduled_when_the_run_ends_are_destroyed_with_the_block",
        [](Simulation& main, Trace& trace, Cast&) {
            main.start([&](Process& self) {
                struct Unwound {
                    Trace& trace;
                    ~Unwound() { trace("waiter", "unwound"); }
                } guard{trace};
                // This call does not return: the process is destroyed while passive, its stack is
                // unwound, and the guard's destructor leaves the trace line.
                self.passivate();
                trace("waiter", "must not run on");
            });
            // Still due at 100 when main returns at 1, so the block has a scheduled process to
            // destroy as well as a passive one.
            main.start([&](Process& self) { self.hold(100); });
            main.hold(1);
            trace("main", "returns, " + owned(main));
        },
        // Once the run is over there is no present time: it reads 0.
        {"1. main: returns, owned 2", "0. waiter: unwound"}},

    {"join_waits_for_the_end_several_joiners_in_order_and_a_late_join_answers_at_once",
        [](Simulation& main, Trace& trace, Cast&) {
            // The body returns an int, so start answers a Task<int>, whose result() stays null
            // until the body has returned.
            Task<int> worker = main.start([&](Process& self) {
                self.hold(4);
                trace("worker", "ends");
                return 42;
            });
            for (const char* name : {"J1", "J2"})
                main.start([&, name](Process&) {
                    // The name is captured by value because the loop variable is gone by the time
                    // the body runs. The result is read only after the join, when the worker has
                    // returned 42.
                    bool ended = worker.join();
                    trace(name, std::string("joined ") + yesNo(ended) + " result " + std::to_string(*worker.result()));
                });
            main.startAt(1, [&](Process&) {
                // Begun at 1 with a limit of 2, this join gives up at 3, one unit before the
                // worker ends.
                bool ended = worker.join(2);
                trace("J3", std::string("join(2) answers ") + yesNo(ended) + ", result " +
                        (worker.result() != nullptr ? "some" : "none"));
            });
            main.hold(6);
            trace("main", std::string("late join answers ") + yesNo(worker.join(1)));
        },
        {"3. J3: join(2) answers no, result none", "4. worker: ends", "4. J1: joined yes result 42",
            "4. J2: joined yes result 42", "6. main: late join answers yes"}},

    {"an_interrupt_cuts_a_join_short_and_leaves_its_flag",
        [](Simulation& main, Trace& trace, Cast& cast) {
            ProcessHandle worker = main.start([](Process& self) { self.hold(10); });
            auto& j = cast.make("J", [&](ScriptedProcess& self) {
                bool ended = worker.join();
                trace("J", std::string("joined ") + yesNo(ended) + ", " + interruptState(self));
                // The earlier interrupt does not cut this join short: it lasts its full unit, from
                // 2 to 3, and afterwards the flag reads no with cause 0.
                ended = worker.join(1);
                trace("J", std::string("join(1) ") + yesNo(ended) + ", " + interruptState(self));
            });
            j.activateNow();
            main.hold(2);
            j.interrupt(5);
            main.hold(20);
        },
        {"2. J: joined no, interrupted yes cause 5", "3. J: join(1) no, interrupted no cause 0"}},

    {"a_process_destroyed_before_its_end_ends_the_joins_with_no",
        [](Simulation& main, Trace& trace, Cast&) {
            // make_unique cannot deduce the callable's type, so it is spelled out as a function
            // pointer, to which a lambda without captures converts.
            auto p = std::make_unique<FunctionProcess<void (*)(Process&)>>([](Process& self) { self.passivate(); });
            p->activateNow();
            ProcessHandle h(*p);
            main.start([&](Process&) { trace("J", std::string("joined ") + yesNo(h.join(10))); });
            main.hold(1);
            p.reset();
            // done() says that nothing more will come of the process, ended() that its body ran to
            // its end; destruction in mid-body gives yes and no.
            trace("main", std::string("destroyed; done ") + yesNo(h.done()) + " ended " + yesNo(h.ended()));
            main.hold(1);
            trace("main", std::string("join now ") + yesNo(h.join(5)));
        },
        {"1. main: destroyed; done yes ended no", "1. J: joined no", "2. main: join now no"}},

    {"joining_oneself_or_a_handle_of_none_answers_no_at_once",
        [](Simulation& main, Trace& trace, Cast&) {
            // The main block is itself a process, so a handle to it makes this a join of oneself.
            // None of these calls uses up its limit: the time stays 0.
            ProcessHandle self = ProcessHandle(main);
            trace("main", std::string("own join ") + yesNo(self.join(3)) + ", none " + yesNo(ProcessHandle().join(3)) +
                    ", none done " + yesNo(ProcessHandle().done()));
        },
        {"0. main: own join no, none no, none done yes"}},
};

INSTANTIATE_TEST_SUITE_P(Processes, OwnedProcessScenario, ::testing::ValuesIn(scenarios), CaseName{});

} // namespace
} // namespace sim
