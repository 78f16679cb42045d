// How a run ends and who may change it: stop(), runUntil, an exception out
// of a body, a wake-up made while no process is current, operations from a
// thread that does not hold the processor, activation with no run, links
// that are not event notices, and the generator's state across runs.
// (Runs that cannot go on are in tests/reliability, as programs of their own.)

#include <simulation/drawing.h>
#include <simulation/main_block.h>
#include <simulation/random_generator.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "scenario_trace.h"

namespace sim {
namespace {

using testing::Cast;
using testing::Lines;
using testing::order;
using testing::ScriptedProcess;
using testing::Trace;

// ---- stop() and runUntil ----------------------------------------------------

struct StopCase {
    const char* name;
    // Builds the run; stop is called by the process the case chooses.
    std::function<void(Simulation&, Trace&, Cast&)> mainProgram;
    // The whole trace is compared, in order, so a line from a process that ran on after the stop
    // fails the case. An entry reads time, name, text: A starts at 1, holds 2 and records "3. A:
    // stops the run".
    Lines expected;
    // GoogleTest finds this friend by argument-dependent lookup and prints the case's name, where
    // it would otherwise dump the bytes of the struct.
    friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

class Stop : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stop, EndsTheRunAsTheMainProgramsReturnDoes)
{
    // Declared before the cast and outside the run: the bodies refer to the trace, so it must be
    // destroyed after the processes, and its lines are read once the run is over.
    Trace trace;
    Cast cast;
    int status = runSimulation([&](Simulation& main) { GetParam().mainProgram(main, trace, cast); });
    // A stopped run answers the same 0 as one whose main program returns.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(trace.lines, GetParam().expected);
}

const StopCase stopCases[] = {
    {"by_a_process_while_the_main_block_holds",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // At the stop, time 3, two others are still scheduled: B at 4 and the main block at
            // 10. Each would add a line if the run went on. A's own line after the call would show
            // that stop() had returned to its caller.
            cast.make("A", [&](ScriptedProcess& self) {
                    self.hold(2);
                    trace("A", "stops the run");
                    main.stop();
                    trace("A", "went on after stop");
                }).activateAt(1);
            cast.make("B", [&](ScriptedProcess&) { trace("B", "ran after the stop"); }).activateAt(4);
            main.hold(10);
            trace("main", "went on after stop");
        },
        {"3. A: stops the run"}},

    {"by_the_main_block_itself",
        [](Simulation& main, Trace& trace, Cast& cast) {
            // A is due at 0 as well, but the main block is current and stops the run before it
            // gives up the processor, so A never gets its turn.
            cast.make("A", [&](ScriptedProcess&) { trace("A", "ran after the stop"); }).activateAt(0);
            trace("main", "stops the run");
            main.stop();
            trace("main", "went on after stop");
        },
        {"0. main: stops the run"}},

    {"from_a_thread_that_does_not_hold_the_processor_changes_nothing",
        [](Simulation& main, Trace& trace, Cast& cast) {
            cast.make("A", [&](ScriptedProcess&) { trace("A", "runs"); }).activateAt(1);
            // A plain thread, not a process. The main block keeps the processor while it waits in
            // join(), so the call is over before the kernel is used again. The run then goes on to
            // A at 1 and the main block at 2.
            std::thread other([&] { main.stop(); });
            other.join();
            main.hold(2);
            trace("main", "returns");
        },
        {"1. A: runs", "2. main: returns"}},
};

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores, and they must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, Stop, ::testing::ValuesIn(stopCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(RunUntil, ResumesTheMainProgramAtThatTimeBehindWhatIsDueThen)
{
    Trace trace;
    Cast cast;
    runSimulation([&](Simulation& main) {
        for (double t : {3.0, 5.0, 7.0}) {
            // The body runs long after this iteration has ended, so it captures the name by value;
            // the trace outlives the run and is captured by reference.
            std::string name = "P" + std::to_string(static_cast<int>(t));
            cast.make(name, [&trace, name](ScriptedProcess&) { trace(name, "runs"); }).activateAt(t);
        }
        // P5 was scheduled for 5 first, so the main program is placed behind it: P3 and P5 run,
        // then the main program at 5, with P7 still to come.
        main.runUntil(5);
        trace("main", "at " + order());
        main.runUntil(1); // before the present: the present, behind what is due now
        trace("main", "still at " + order());
    });
    EXPECT_EQ(trace.lines, (Lines{"3. P3: runs", "5. P5: runs", "5. main: at Simulation@5. P7@7.",
                                  "5. main: still at Simulation@5. P7@7."}));
}

// ---- an exception out of a body ---------------------------------------------

TEST(ExceptionOutOfABody, EndsTheRunAndReachesTheCallerOfTheRun)
{
    Trace trace;
    auto run = [&] {
        runSimulation([&](Simulation& main) {
            Cast cast;
            cast.make("A", [&](ScriptedProcess& self) {
                    // The hold makes A throw at 1, after it has given up the processor once and
                    // while the main block is itself suspended until 5. The exception therefore
                    // has to get from A's body to the caller of the run.
                    self.hold(1);
                    trace("A", "throws");
                    throw std::runtime_error("A failed");
                }).activateAt(0);
            cast.make("B", [&](ScriptedProcess&) { trace("B", "ran after the failure"); }).activateAt(2);
            main.hold(5);
            trace("main", "ran after the failure");
        });
    };
    EXPECT_THROW(
        {
            try {
                // EXPECT_THROW checks only the type, so the text is checked in an inner handler.
                // That handler must rethrow, or the macro would see no exception at all.
                run();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "A failed");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(trace.lines, (Lines{"1. A: throws"}));

    // The failed run left nothing behind: the next one runs as usual.
    std::vector<double> times;
    // The clock starts again at 0, so a hold of 2 ends at 2.0, and the status 0 shows that the
    // earlier exception is not reported a second time.
    EXPECT_EQ(runSimulation([&](Simulation& main) {
        main.hold(2);
        times.push_back(time());
    }),
              0);
    EXPECT_EQ(times, (std::vector<double>{2.0}));
}

TEST(ExceptionOutOfABody, OfTheMainProgramReachesTheCallerToo)
{
    EXPECT_THROW(runSimulation([](Simulation& main) {
        main.hold(1);
        throw std::logic_error("the main program failed");
    }),
                 std::logic_error);
}

// ---- a wake-up made while no process is current -----------------------------

// The only scheduled process passivates and goes on running with no process
// current; what it then makes current runs when it next gives up the
// processor or ends its body.
TEST(WakeUpWhileNoProcessIsCurrent, IsHandedOverAtTheNextHandOverOrAtTheEndOfTheBody)
{
    struct Case {
        const char* name;
        std::function<void(Simulation&, ScriptedProcess&, Trace&)> worker;
    };
    const Case cases[] = {
        {"activates_the_main_block_then_ends",
            [](Simulation& main, ScriptedProcess& self, Trace& trace) {
                // The main block has passivated, so W's notice is the last one. Removing it leaves
                // nobody to hand over to, and the call returns with W still running.
                self.passivate();
                main.activateAt(0);
                trace("W", "ends");
            }},
        {"activates_the_main_block_then_holds",
            [](Simulation& main, ScriptedProcess& self, Trace& trace) {
                self.passivate();
                // The main block becomes the set's first entry but W keeps the processor. With the
                // main block's notice at 0 in front, the clock reads 0 from here on, although W
                // was started at 1.
                main.activateAt(0);
                trace("W", "holds");
                // This hold gives the processor to the main block, whose program then returns. W
                // is never resumed, so the trace has two lines and not three.
                self.hold(1);
                trace("W", "resumed");
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        runSimulation([&](Simulation& main) {
            ScriptedProcess worker([&](ScriptedProcess& self) { c.worker(main, self, trace); });
            worker.setName("W");
            worker.activateAt(1);
            main.passivate();
            trace("main", "woken");
        });
        // An assertion that ends the test, because the next line indexes the second entry. The
        // first entry is left uncompared since W's text differs between the cases.
        ASSERT_EQ(trace.lines.size(), 2u);
        EXPECT_EQ(trace.lines[1], "0. main: woken");
    }
}

TEST(WakeUpWhileNoProcessIsCurrent, AReleaseToTheWaitingMainBlockIsNotLost)
{
    Trace trace;
    runSimulation([&](Simulation&) {
        // With no unit free the main block has to queue in acquire(), which leaves W alone in the
        // sequencing set. Once W has passivated, the release must wake the main block with no
        // process current.
        Resource counter(0);
        ScriptedProcess worker([&](ScriptedProcess& self) {
            self.passivate();
            counter.release(1);
            trace("W", "released");
        });
        worker.activateAt(1);
        counter.acquire(1);
        // Nothing is free here because the one unit released has already gone to this acquire.
        trace("main", "got the unit, free " + std::to_string(counter.available()));
    });
    EXPECT_EQ(trace.lines, (Lines{"0. W: released", "0. main: got the unit, free 0"}));
}

// ---- a body that swallows the stop of its destruction ------------------------

// The destroyed process's body catches the stop and returns: it must hand the
// processor to nobody, since its destroyer is still running.
TEST(StoppedBody, ThatReturnsHandsOverToNobody)
{
    Trace trace;
    runSimulation([&](Simulation& main) {
        Cast cast;
        // Allocated by hand and not through the cast, because the test has to destroy it at a
        // chosen moment, while its body is suspended inside the hold.
        auto* swallower = new ScriptedProcess([](ScriptedProcess& self) {
            try {
                self.hold(100);
            } catch (...) {
                // swallowed, and the body returns
            }
        });
        swallower->activateAt(1);
        cast.make("X", [&](ScriptedProcess&) { trace("X", "runs"); }).activateAt(200);
        main.hold(2);
        // The set is now the main block at 2, the swallower at 101 and X at 200. X follows the
        // swallower directly, so a body that handed over on its return would start X far too
        // early.
        ASSERT_EQ(swallower->nextEv(), &*cast.processes.back());
        delete swallower;
        trace("main", "destroyed the swallower, set " + order());
        // From 2 this holds until 302, which lets X run at its own time, 200, and shows that the
        // set still works after the deletion.
        main.hold(300);
        trace("main", "ends");
    });
    EXPECT_EQ(trace.lines, (Lines{"2. main: destroyed the swallower, set Simulation@2. X@200.", "200. X: runs",
                                  "302. main: ends"}));
}

// ---- operations from a thread that does not hold the processor --------------

struct ForeignCallCase {
    const char* name;
    std::function<void(Simulation& main, ScriptedProcess& due, ScriptedProcess& idle, Resource& units)> call;
    friend void PrintTo(const ForeignCallCase& c, std::ostream* out) { *out << c.name; }
};

class ForeignThread : public ::testing::TestWithParam<ForeignCallCase> {};

TEST_P(ForeignThread, ChangesNothingAndTheRunGoesOn)
{
    Trace trace;
    runSimulation([&](Simulation& main) {
        Cast cast;
        Resource units(0);
        // D starts at 1, finds no unit and waits in the queue, so it has no notice when the
        // foreign call is made. That gives the release case a waiter it could wrongly wake.
        ScriptedProcess& due = cast.make("D", [&](ScriptedProcess&) {
            trace("D", "runs");
            units.acquire(1);
            trace("D", "got a unit");
        });
        ScriptedProcess& idle = cast.make("I", [&](ScriptedProcess&) { trace("I", "runs"); });
        due.activateAt(1);
        main.hold(2); // D now waits for a unit
        const std::string before = order();
        std::thread plain([&] { GetParam().call(main, due, idle, units); });
        plain.join();
        // Each case tries one operation, yet all of these are checked for each: the set's order,
        // the free units, the queue holding D, and the idle process.
        EXPECT_EQ(order(), before);
        EXPECT_EQ(units.available(), 0);
        EXPECT_EQ(units.waiting().cardinal(), 1);
        EXPECT_TRUE(idle.idle());
        // The same operation as in the release case, now from the process that holds the
        // processor, takes effect: D gets the unit at 2, during the hold that takes the main block
        // to 3.
        units.release(1);
        main.hold(1);
        trace("main", "ends");
    });
    EXPECT_EQ(trace.lines, (Lines{"1. D: runs", "2. D: got a unit", "3. main: ends"}));
}

const ForeignCallCase foreignCalls[] = {
    {"hold_of_the_main_block", [](Simulation& main, ScriptedProcess&, ScriptedProcess&, Resource&) { main.hold(5); }},
    {"passivate_of_the_main_block",
        [](Simulation& main, ScriptedProcess&, ScriptedProcess&, Resource&) { main.passivate(); }},
    {"wait_of_the_main_block",
        [](Simulation& main, ScriptedProcess&, ScriptedProcess&, Resource&) {
            Head queue;
            main.wait(&queue);
        }},
    {"activate_of_an_idle_process",
        [](Simulation&, ScriptedProcess&, ScriptedProcess& idle, Resource&) { idle.activateNow(); }},
    {"reactivate_of_the_main_block",
        [](Simulation& main, ScriptedProcess&, ScriptedProcess&, Resource&) { main.reactivateAt(7); }},
    {"cancel_of_the_main_block",
        [](Simulation& main, ScriptedProcess& due, ScriptedProcess&, Resource&) { due.cancel(&main); }},
    {"release_to_a_waiter",
        [](Simulation&, ScriptedProcess&, ScriptedProcess&, Resource& units) { units.release(1); }},
};

INSTANTIATE_TEST_SUITE_P(Calls, ForeignThread, ::testing::ValuesIn(foreignCalls),
                         [](const auto& instance) { return std::string(instance.param.name); });

// ---- activation with no run -------------------------------------------------

TEST(ActivationWithNoRun, ChangesNothingAndTheProcessCanStillBeScheduledInARun)
{
    Trace trace;
    ScriptedProcess worker([&](ScriptedProcess&) { trace("W", "runs"); });
    ScriptedProcess other;
    for (ActivationKind kind : {direct, at, delay, before, after}) {
        // The neighbour is passed for every kind, though it matters to before and after. The two
        // calls cover activation without priority and reactivation with it.
        worker.activate(false, kind, 3, &other, false);
        worker.activate(true, kind, 3, &other, true);
        EXPECT_TRUE(worker.idle()) << "kind " << kind;
        EXPECT_EQ(worker.notice(), nullptr) << "kind " << kind;
    }
    runSimulation([&](Simulation& main) {
        // The same object that was refused above is scheduled normally, so the refused calls left
        // no state that blocks it.
        worker.activateAt(1);
        main.hold(2);
    });
    EXPECT_EQ(trace.lines, (Lines{"1. W: runs"}));
}

// ---- the sequencing set takes event notices only ----------------------------

TEST(NoticeOnlySet, RefusesLinksThatAreNotEventNotices)
{
    runSimulation([](Simulation& main) {
        ScriptedProcess worker;
        worker.activateAt(4);
        const std::string before = order();
        Link plain;
        plain.into(SQS);
        // Placing a link beside a notice is another way into the set besides into(), so each form
        // is tried, with a notice and with the set itself as the neighbour.
        plain.precede(firstNotice());
        plain.follow(firstNotice());
        plain.follow(SQS);
        plain.precede(SQS);
        EXPECT_EQ(plain.owner(), nullptr);
        worker.into(SQS); // a process is a link too, but not a notice
        EXPECT_EQ(worker.owner(), nullptr);
        EXPECT_EQ(order(), before);
        // The two members are the notices of the main block and the worker.
        EXPECT_EQ(SQS->cardinal(), 2);
        // Other lists still take any link.
        Head list;
        plain.into(&list);
        EXPECT_EQ(plain.owner(), &list);
        main.hold(1);
    });
}

// ---- what a model can reach of a process's thread -------------------------

template <class P>
concept ExposesResume = requires(P& p) { p.resume(); };
// Access is checked when the template argument is substituted, so an inaccessible member makes
// such a concept false instead of stopping the compilation.
template <class P>
concept ExposesSuspend = requires(P& p) { p.suspend(); };
template <class P>
concept ExposesStart = requires(P& p) { p.start(); };
template <class P>
concept ExposesHandOver = requires(P& p) { p.handOver(p); };
template <class P>
concept ExposesWaitForEnd = requires(P& p) { p.waitForEnd(); };
template <class P>
concept ConvertsToItsThread = requires(P& p) { static_cast<ProcessThread&>(p); };
template <class P>
concept AnswersThreadQueries = requires(const P& p) {
    p.hasThread();
    p.isCallingThread();
    p.threadId();
};

// A negated check also holds when no member has that name. The checks on the thread type below
// guard against this for resume and waitForEnd, which must be found there.
static_assert(!ExposesResume<ScriptedProcess> && !ExposesSuspend<ScriptedProcess> && !ExposesStart<ScriptedProcess>);
static_assert(!ExposesHandOver<ScriptedProcess> && !ExposesWaitForEnd<ScriptedProcess>);
static_assert(!ConvertsToItsThread<ScriptedProcess> && !ConvertsToItsThread<Simulation>);
static_assert(AnswersThreadQueries<ScriptedProcess>);
// The thread type itself keeps its primitives.
static_assert(ExposesResume<ProcessThread> && ExposesWaitForEnd<ProcessThread>);

// ---- the generator across runs ---------------------------------------------

TEST(GeneratorAcrossRuns, DrawsOneSequenceBeforeDuringAndAfterRuns)
{
    seedRandom(2024);
    std::vector<int> alone;
    // Nine draws match the split sequence: one before the runs, then for each of the two runs
    // three inside and one after, 1 + 2 * 4. Change this count together with the draws below.
    for (int i = 0; i < 9; ++i)
        alone.push_back(rawRandom());

    seedRandom(2024);
    std::vector<int> split;
    split.push_back(rawRandom());
    for (int run = 0; run < 2; ++run) {
        runSimulation([&](Simulation& main) {
            ScriptedProcess worker([&](ScriptedProcess& self) {
                // Each value is stored right after it is drawn, with no hand-over between, so the
                // stored order is the order of the draws whichever process goes first.
                split.push_back(rawRandom());
                self.hold(1);
                split.push_back(rawRandom());
            });
            worker.activateNow();
            split.push_back(rawRandom());
            // Holding past 1 lets the worker make its second draw before the run ends.
            main.hold(2);
        });
        split.push_back(rawRandom());
    }
    EXPECT_EQ(split, alone);
    // The generator's state outlives the test, so later tests in the same program start from a
    // fixed seed.
    seedRandom(1);
}

} // namespace
} // namespace sim
