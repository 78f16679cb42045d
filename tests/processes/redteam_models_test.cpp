// Hostile uses of what a model is written with: scoped acquisitions of
// counts that are not requests, watchers that fail or leave as they are
// told, and joins and conditions over a process of another run. Each has one
// defined outcome; those that cannot go on end the program with a message
// and exit status 70 (each such case runs in a child process started
// afresh).

#include <simulation/acquisition.h>
#include <simulation/condition.h>
#include <simulation/event.h>
#include <simulation/level.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/process_handle.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_series.h>
#include <simulation/trace.h>
#include <simulation/trace_writer.h>
#include <simulation/watched.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <future>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "case_name.h"
#include "fatal_case.h"

namespace sim {
namespace {

// Scoped acquisitions of a Resource with a count below 1.
struct AcquisitionCount {
    const char* name;
    int units;
    bool limited;
    friend void PrintTo(const AcquisitionCount& c, std::ostream* out) { *out << c.name; }
};

class AcquisitionOfACount : public ::testing::TestWithParam<AcquisitionCount> {};

// None takes units or gives any back: the free units stay as they were, in
// the scope and after it.
TEST_P(AcquisitionOfACount, LeavesTheResourceAsItWas)
{
    const AcquisitionCount c = GetParam();
    int inScope = -1;
    int after = -1;
    bool held = true;
    int units = -1;
    runSimulation([&](Simulation&) {
        Resource clerk(3);
        {
            Acquisition<Resource> a = c.limited ? Acquisition(clerk, c.units, 5.0) : Acquisition(clerk, c.units);
            inScope = clerk.available();
            held = a.held();
            units = a.units();
        }
        after = clerk.available();
    });
    EXPECT_EQ(inScope, 3);
    EXPECT_EQ(after, 3);
    EXPECT_FALSE(held);
    EXPECT_EQ(units, 0);
}

const AcquisitionCount counts[] = {
    {"zero", 0, false},
    {"zero_with_a_limit", 0, true},
    {"negative", -2, false},
    {"negative_with_a_limit", -2, true},
    {"the_lowest_int", std::numeric_limits<int>::min(), false},
};

INSTANTIATE_TEST_SUITE_P(Acquisition, AcquisitionOfACount, ::testing::ValuesIn(counts), testing::CaseName{});

// A watcher of the model's own that stops watching as it is told.
class LeavingWatcher final : public Watcher {
public:
    explicit LeavingWatcher(Watched& quantity) { watch(quantity); }
    ~LeavingWatcher() { unwatch(); }
    int told = 0;

private:
    void valueChanged(double /*time*/, double /*value*/) override
    {
        ++told;
        unwatch();
    }
};

TEST(Watchers, OneThatStopsWatchingAsItIsToldLeavesTheNextOneTold)
{
    std::vector<TimeSeries::Point> points;
    int told = 0;
    runSimulation([&](Simulation& main) {
        Level tank({.capacity = 10, .initial = 0});
        LeavingWatcher leaving(tank.watchContents());
        TimeSeries series("tank");
        series.attach(tank.watchContents());
        main.hold(1);
        tank.put(4);
        tank.put(1);
        points = series.points();
        told = leaving.told;
    });
    EXPECT_EQ(told, 1);
    EXPECT_EQ(points, (std::vector<TimeSeries::Point>{{0, 0}, {1, 4}, {1, 5}}));
}

// Names as JSON lines carry them: JSON text is UTF-8, so each byte that is
// not part of well-formed UTF-8 becomes U+FFFD.
struct JsonName {
    const char* name;
    std::string given;
    std::string written;
    friend void PrintTo(const JsonName& c, std::ostream* out) { *out << c.name; }
};

class NameInJson : public ::testing::TestWithParam<JsonName> {};

const std::string replacement = "\xef\xbf\xbd";

TEST_P(NameInJson, IsWellFormedUtf8)
{
    TimeSeries series(GetParam().given);
    runSimulation([&](Simulation&) { series.record(1); });
    std::ostringstream out;
    ASSERT_TRUE(series.writeJsonLines(out));
    EXPECT_EQ(out.str(), "{\"series\":\"" + GetParam().written + "\",\"time\":0,\"value\":1}\n");
}

const JsonName jsonNames[] = {
    {"ascii", "queue \"A\"", "queue \\\"A\\\""},
    {"two_three_and_four_bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"latin1", "caf\xe9", "caf" + replacement},
    {"stray_continuation", "a\x80" "b", "a" + replacement + "b"},
    {"overlong", "\xc0\xaf", replacement + replacement},
    {"surrogate", "\xed\xa0\x80", replacement + replacement + replacement},
    {"beyond_the_last_code_point", "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement},
    {"cut_short_at_the_end", "x\xe2\x82", "x" + replacement + replacement},
};

INSTANTIATE_TEST_SUITE_P(Series, NameInJson, ::testing::ValuesIn(jsonNames), testing::CaseName{});

TEST(NameInJson, OfAProcessInATrace)
{
    std::ostringstream out;
    {
        TraceWriter writer(out, TraceFormat::jsonLines);
        runSimulation([&](Simulation& main) {
            setTrace(main, &writer);
            main.start([](Process& self) {
                self.setName("caf\xe9");
                self.hold(1);
            });
            main.hold(2);
            setTrace(main, nullptr);
        });
        ASSERT_TRUE(writer.close());
    }
    EXPECT_NE(out.str().find("\"process\":\"caf" + replacement + "\",\"operation\":\"hold\""), std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("\xe9"), std::string::npos);
}

// Counts the waits that one process begins.
class WaitCounter final : public TraceSink {
public:
    const Process* of = nullptr;
    int waits = 0;
    void record(const TraceRecord& r) override
    {
        if (r.operation == TraceOperation::wait && r.target == of && of != nullptr)
            ++waits;
    }
};

// An all-of over many ends waits once, however many there are: each end
// counts down without waking the waiter, so the wait costs each end once.
TEST(Conditions, AllOfManyEndsWaitsOnce)
{
    constexpr int ends = 200;
    WaitCounter counter;
    bool all = false;
    double at = -1;
    runSimulation([&](Simulation& main) {
        std::vector<Awaitable> what;
        for (int i = 0; i < ends; ++i)
            what.emplace_back(main.startAt(1 + i, [](Process&) {}));
        setTrace(main, &counter);
        counter.of = &main;
        all = waitAllOf(what);
        at = time();
        setTrace(main, nullptr);
    });
    EXPECT_TRUE(all);
    EXPECT_EQ(at, ends);
    EXPECT_EQ(counter.waits, 1);
}

// A watcher of the model's own that fails when told of a value.
class ThrowingWatcher final : public Watcher {
public:
    explicit ThrowingWatcher(Watched& quantity) { watch(quantity); }
    ~ThrowingWatcher() { unwatch(); }

private:
    void valueChanged(double /*time*/, double /*value*/) override { throw std::runtime_error("watcher broke"); }
};

// A watcher of the model's own that acts when told of a value.
class ActingWatcher final : public Watcher {
public:
    ActingWatcher(Watched& quantity, std::function<void()> act)
        : act_(std::move(act))
    {
        watch(quantity);
    }
    ~ActingWatcher() { unwatch(); }

private:
    void valueChanged(double /*time*/, double /*value*/) override { act_(); }
    std::function<void()> act_;
};

// A watcher told of the units in use of a priority resource, as a second
// customer is served by the first one's release, makes `act`.
void watcherActsInARelease(const std::function<void(Simulation&)>& act)
{
    runSimulation([&](Simulation& main) {
        PriorityResource desk(1);
        for (int i = 0; i < 2; ++i)
            main.start([&](Process& self) {
                Acquisition unit(desk, 1);
                self.hold(1);
            });
        main.hold(0.5);
        ActingWatcher acting(desk.watchUnitsInUse(), [&] { act(main); });
        main.hold(5);
    });
}

// Run B waits in `wait` for the end of a process of run A, which runs at the
// same time on another thread and ends that process (at its time 10) while
// B waits; B's own time stays below 10 until its wait ends.
void waitAcrossRuns(const std::function<void(const ProcessHandle&)>& wait)
{
    std::promise<ProcessHandle> handle;
    std::promise<void> goOn;
    std::promise<void> aDone;
    std::thread runA([&] {
        runSimulation([&](Simulation& main) {
            handle.set_value(main.start([](Process& self) { self.hold(10); }));
            goOn.get_future().wait();
            main.hold(20);
        });
        aDone.set_value();
    });
    const ProcessHandle other = handle.get_future().get();
    runSimulation([&](Simulation& main) {
        main.start([&](Process& self) {
            self.hold(1);
            goOn.set_value();
            aDone.get_future().wait();
        });
        wait(other);
    });
    runA.join();
}

class ModelsFatal : public testing::FatalRun {};

TEST_P(ModelsFatal, EndsTheRunWithAMessage)
{
    expectFatal(GetParam());
}

const testing::FatalCase redTeamFatalCases[] = {
    // A watcher is told inside the resource's own operations, here the
    // release that an acquisition's destructor makes as it serves the queue:
    // nothing can unwind through them.
    {"a_watcher_that_throws_in_a_release_made_by_a_destructor",
        [] {
            runSimulation([](Simulation& main) {
                PriorityResource desk(1);
                for (int i = 0; i < 2; ++i)
                    main.start([&](Process& self) {
                        Acquisition unit(desk, 1);
                        self.hold(1);
                    });
                main.hold(0.5);
                ThrowingWatcher broken(desk.watchUnitsInUse());
                main.hold(5);
            });
        },
        "a watcher of a quantity let an exception out at time 1\\.: watcher broke"},

    // Caught by the body, it would leave the level changed half-way.
    {"a_watcher_that_throws_in_a_put_that_the_body_would_catch",
        [] {
            runSimulation([](Simulation& main) {
                Level tank({.capacity = 10, .initial = 0});
                ThrowingWatcher broken(tank.watchContents());
                main.hold(2);
                try {
                    tank.put(4);
                } catch (const std::exception&) {
                }
            });
        },
        "a watcher of a quantity let an exception out at time 2\\.: watcher broke"},

    // Suspended there, it would leave the resource half-way through its
    // release while other processes use it.
    {"a_watcher_that_waits",
        [] { watcherActsInARelease([](Simulation&) { (void)waitAny({Timeout{1}}); }); },
        "a watcher of a quantity made a scheduling or waiting operation as it was told of a value"},

    {"a_watcher_that_starts_a_process",
        [] { watcherActsInARelease([](Simulation& main) { (void)main.start([](Process&) {}); }); },
        "a watcher of a quantity made a scheduling or waiting operation as it was told of a value"},

    {"a_join_of_a_process_of_another_run",
        [] { waitAcrossRuns([](const ProcessHandle& other) { (void)other.join(100); }); },
        "Simulation waits for the end of Process .*, a process of another simulation; a join or a condition waits "
        "only for the processes of its own run"},

    {"a_condition_over_a_process_of_another_run",
        [] { waitAcrossRuns([](const ProcessHandle& other) { (void)waitAny({other, Timeout{100}}); }); },
        "Simulation waits for the end of Process .*, a process of another simulation"},

    {"an_all_of_condition_over_a_process_of_another_run",
        [] { waitAcrossRuns([](const ProcessHandle& other) { (void)waitAll({Timeout{1}, other}, 100); }); },
        "Simulation waits for the end of Process .*, a process of another simulation"},

    {"an_owned_process_deleted_through_its_handle_by_its_own_body",
        [] {
            runSimulation([](Simulation& main) {
                ProcessHandle* mine = nullptr;
                ProcessHandle h = main.start([&](Process& self) {
                    self.hold(1);
                    delete mine->get();
                });
                mine = &h;
                main.hold(5);
            });
        },
        "a process cannot be destroyed by its own thread"},
};

INSTANTIATE_TEST_SUITE_P(Models, ModelsFatal, ::testing::ValuesIn(redTeamFatalCases), testing::CaseName{});

// An owned process whose destructor acts on the process that deletes it: the
// reaper is the main block here, which holds 1 while the customer ends.
class CustomerWithADestructor : public Process {
public:
    explicit CustomerWithADestructor(std::function<void()> atDestruction)
        : atDestruction_(std::move(atDestruction))
    {
    }
    ~CustomerWithADestructor() override
    {
        atDestruction_();
        endThread();
    }
    void actions() override {}

private:
    std::function<void()> atDestruction_;
};

void reapedWhileMainHolds(std::function<void()> atDestruction)
{
    runSimulation([&](Simulation& main) {
        (void)main.start<CustomerWithADestructor>(atDestruction);
        main.hold(1);
        std::printf("main goes on at %g\n", time());
    });
}

const testing::FatalCase reapingCases[] = {
    {"a_destructor_that_holds_the_reaper", [] { reapedWhileMainHolds([] { current()->hold(5); }); },
        "the destructor of an owned process whose body had ended made a scheduling or waiting operation that would "
        "hold, passivate or suspend"},
    {"a_destructor_that_passivates_the_reaper", [] { reapedWhileMainHolds([] { current()->passivate(); }); },
        "the destructor of an owned process whose body had ended made a scheduling or waiting operation"},
    {"a_destructor_that_waits_for_an_event_with_a_limit", [] {
         static Event never;
         reapedWhileMainHolds([] { (void)never.wait(3); });
     },
        "the destructor of an owned process whose body had ended made a scheduling or waiting operation"},
};

INSTANTIATE_TEST_SUITE_P(Reaping, ModelsFatal, ::testing::ValuesIn(reapingCases), testing::CaseName{});

// What such a destructor may do: give units back, which serves a waiter.
// The holder's body ends at 2; it is deleted by the next process to take the
// processor, the main block at 10, and the waiter is served behind it.
TEST(Reaping, ADestructorThatReleasesServesTheWaiter)
{
    Resource counter(1);
    double servedAt = -1;
    runSimulation([&](Simulation& main) {
        struct Holder : Process {
            explicit Holder(Resource& r)
                : unit(r, 1)
            {
            }
            ~Holder() override { endThread(); }
            void actions() override { hold(2); }
            Acquisition<Resource> unit;
        };
        (void)main.start<Holder>(counter);
        (void)main.start([&](Process&) {
            counter.acquire(1);
            servedAt = time();
        });
        main.hold(10);
        main.hold(1);
    });
    EXPECT_EQ(servedAt, 10);
}

} // namespace
} // namespace sim
