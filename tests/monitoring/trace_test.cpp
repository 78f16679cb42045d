// The event trace: the exact records of small models (the same on threads
// and fibers, as CTest runs each case on both), what is written as CSV (read
// back by the CSV reader) and as JSON lines, the trace switched on and off
// while a run goes on, sinks that misbehave, and traces that cannot be
// written.

#include <simulation/event.h>
#include <simulation/level.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/stepped_run.h>
#include <simulation/store.h>
#include <simulation/trace.h>
#include <simulation/trace_writer.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "csv.h"
#include "fatal_case.h"
#include "kernel_fixtures.h"
#include "scenario_trace.h"
#include "under_emulator.h"

namespace sim {
namespace {

using testing::Cast;
using testing::Lines;
using testing::ScriptedProcess;

const char* const header = "time,process,operation,target,value,object,kind,reference,prior";

Lines linesOf(const std::string& text)
{
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The CSV records a model leaves when its trace is on from the start of its
// main program; the header is checked and left out.
using Model = std::function<void(Simulation&, Cast&)>;

Lines csvTraceOf(const Model& model)
{
    std::ostringstream out;
    {
        TraceWriter writer(out);
        runSimulation([&](Simulation& main) {
            Cast cast;
            EXPECT_TRUE(setTrace(main, &writer));
            model(main, cast);
        });
        EXPECT_TRUE(writer.close());
    }
    Lines lines = linesOf(out.str());
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) {
        EXPECT_EQ(lines.front(), header);
        lines.erase(lines.begin());
    }
    return lines;
}

struct TraceScenario {
    const char* name;
    Model model;
    Lines expected;
    friend void PrintTo(const TraceScenario& s, std::ostream* out) { *out << s.name; }
};

class ExactTrace : public ::testing::TestWithParam<TraceScenario> {};

TEST_P(ExactTrace, RecordsEveryOperationInOrder)
{
    EXPECT_EQ(csvTraceOf(GetParam().model), GetParam().expected);
}

const TraceScenario traceScenarios[] = {
    {"HoldsAndEnds",
     [](Simulation& main, Cast& cast) {
         cast.make("P", [](ScriptedProcess& self) { self.hold(2); }).activateAt(1);
         main.hold(5);
     },
     {
         "0,Simulation,activate,P,1,,at,,false",
         "0,Simulation,hold,Simulation,5,,,,",
         "1,P,hold,P,2,,,,",
         "3,P,end,P,,,,,",
         "5,Simulation,end,Simulation,,,,,",
     }},
    // Every form of activation, a reactivation, one that makes the process
    // passive (beside a process with no notice), a cancellation; P, put
    // first at the present time with prior, takes the processor at once.
    {"ActivationForms",
     [](Simulation& main, Cast& cast) {
         ScriptedProcess& a = cast.make("A");
         ScriptedProcess& b = cast.make("B");
         ScriptedProcess& c = cast.make("C");
         ScriptedProcess& idle = cast.make("Idle");
         a.activateAfterDelay(3);
         b.activateBefore(&a);
         c.activateAfter(&a);
         a.reactivateAt(1);
         c.reactivateBefore(&idle);
         main.cancel(&b);
         cast.make("P", [](ScriptedProcess& self) { self.passivate(); }).activateAt(0, true);
         cast.make("D").activateNow();
         main.hold(1);
     },
     {
         "0,Simulation,activate,A,3,,delay,,false",
         "0,Simulation,activate,B,3,,before,A,false",
         "0,Simulation,activate,C,3,,after,A,false",
         "0,Simulation,reactivate,A,1,,at,,false",
         "0,Simulation,reactivate,C,,,before,Idle,false",
         "0,Simulation,cancel,B,,,,,",
         "0,Simulation,activate,P,0,,at,,true",
         "0,P,passivate,P,,,,,",
         "0,Simulation,activate,D,0,,direct,,false",
         "0,D,end,D,,,,,",
         "0,Simulation,hold,Simulation,1,,,,",
         "1,A,end,A,,,,,",
         "1,Simulation,end,Simulation,,,,,",
     }},
    // A wait in a list is one record; the process that wakes it activates it.
    {"WaitInAList",
     [](Simulation& main, Cast& cast) {
         auto queue = std::make_shared<Head>();
         queue->setName("queue");
         ScriptedProcess& p = cast.make("P", [queue](ScriptedProcess& self) {
             self.wait(queue.get());
             self.hold(1);
         });
         p.activateNow();
         main.hold(2);
         p.out();
         p.activateAfter(&main);
         main.hold(5);
     },
     {
         "0,Simulation,activate,P,0,,direct,,false",
         "0,P,wait,P,inf,queue,,,",
         "0,Simulation,hold,Simulation,2,,,,",
         "2,Simulation,activate,P,2,,after,Simulation,false",
         "2,Simulation,hold,Simulation,5,,,,",
         "2,P,hold,P,1,,,,",
         "3,P,end,P,,,,,",
         "7,Simulation,end,Simulation,,,,,",
     }},
    // An interrupt is one record with its reactivation; one of a process
    // already due now reactivates nothing.
    {"Interrupts",
     [](Simulation& main, Cast& cast) {
         ScriptedProcess& p = cast.make("P", [](ScriptedProcess& self) { self.hold(10); });
         p.activateNow();
         main.hold(3);
         p.interrupt(7);
         p.interrupt(8);
         main.hold(1);
     },
     {
         "0,Simulation,activate,P,0,,direct,,false",
         "0,P,hold,P,10,,,,",
         "0,Simulation,hold,Simulation,3,,,,",
         "3,Simulation,interrupt,P,7,,,,",
         "3,Simulation,interrupt,P,8,,,,",
         "3,Simulation,hold,Simulation,1,,,,",
         "3,P,end,P,,,,,",
         "4,Simulation,end,Simulation,,,,,",
     }},
    // Grants at once and after a wait, a wait with a limit that runs out
    // (the limit left on its second wait), and the release that wakes.
    {"ResourceGrantsAndWaits",
     [](Simulation& main, Cast& cast) {
         auto wash = std::make_shared<Resource>(1, "wash");
         auto car = [wash](ScriptedProcess& self) {
             wash->acquire(1);
             self.hold(4);
             wash->release(1);
         };
         cast.make("Car 1", car).activateAt(1);
         cast.make("Car 2", car).activateAt(2);
         cast.make("Impatient", [wash](ScriptedProcess&) { wash->acquire(1, 2.5); }).activateAt(3);
         main.hold(20);
     },
     {
         "0,Simulation,activate,Car 1,1,,at,,false",
         "0,Simulation,activate,Car 2,2,,at,,false",
         "0,Simulation,activate,Impatient,3,,at,,false",
         "0,Simulation,hold,Simulation,20,,,,",
         "1,Car 1,grant,Car 1,1,wash,,,",
         "1,Car 1,hold,Car 1,4,,,,",
         "2,Car 2,wait,Car 2,inf,wash,,,",
         "3,Impatient,wait,Impatient,2.5,wash,,,",
         "5,Car 1,activate,Car 2,5,,after,Car 1,false",
         "5,Car 1,reactivate,Impatient,5,,after,Car 2,false",
         "5,Car 1,end,Car 1,,,,,",
         "5,Car 2,grant,Car 2,1,wash,,,",
         "5,Car 2,hold,Car 2,4,,,,",
         "5,Impatient,wait,Impatient,0.5,wash,,,",
         "5.5,Impatient,end,Impatient,,,,,",
         "9,Car 2,end,Car 2,,,,,",
         "20,Simulation,end,Simulation,,,,,",
     }},
    // Waits on an event, a level and a store name their queues, with the
    // limit; what serves them activates the waiter (each put places the one
    // it serves right behind the putter, so the later one runs first).
    {"WaitingObjects",
     [](Simulation& main, Cast& cast) {
         auto bell = std::make_shared<Event>("bell");
         auto tank = std::make_shared<Level>(LevelOptions{.capacity = 10}, "tank");
         auto bin = std::make_shared<Store<int>>(1, "bin");
         cast.make("Ringer", [bell](ScriptedProcess& self) {
             self.hold(1);
             bell->trigger();
         }).activateNow();
         cast.make("Listener", [bell](ScriptedProcess&) { bell->wait(4); }).activateNow();
         cast.make("Getter", [tank](ScriptedProcess&) { tank->get(3); }).activateNow();
         cast.make("Taker", [bin](ScriptedProcess&) { bin->get(); }).activateNow();
         main.hold(2);
         tank->put(5);
         bin->put(9);
         main.hold(1);
     },
     {
         "0,Simulation,activate,Ringer,0,,direct,,false",
         "0,Ringer,hold,Ringer,1,,,,",
         "0,Simulation,activate,Listener,0,,direct,,false",
         "0,Listener,wait,Listener,4,bell,,,",
         "0,Simulation,activate,Getter,0,,direct,,false",
         "0,Getter,wait,Getter,inf,tank getters,,,",
         "0,Simulation,activate,Taker,0,,direct,,false",
         "0,Taker,wait,Taker,inf,bin getters,,,",
         "0,Simulation,hold,Simulation,2,,,,",
         "1,Ringer,reactivate,Listener,1,,after,Ringer,false",
         "1,Ringer,end,Ringer,,,,,",
         "1,Listener,end,Listener,,,,,",
         "2,Simulation,reactivate,Getter,2,,after,Simulation,false",
         "2,Simulation,reactivate,Taker,2,,after,Simulation,false",
         "2,Simulation,hold,Simulation,1,,,,",
         "2,Taker,end,Taker,,,,,",
         "2,Getter,end,Getter,,,,,",
         "3,Simulation,end,Simulation,,,,,",
     }},
    // A priority resource names itself in its grants, also in one that a
    // release makes for a waiter; a preemption interrupts the holder.
    {"PriorityGrantsAndPreemption",
     [](Simulation& main, Cast& cast) {
         auto machine = std::make_shared<PriorityResource>(1, true, "machine");
         cast.make("Low", [machine](ScriptedProcess& self) {
             machine->acquire(1, Priority{0});
             self.hold(10);
         }).activateNow();
         cast.make("High", [machine](ScriptedProcess& self) {
             self.hold(2);
             machine->acquire(1, Priority{5});
             self.hold(1);
             machine->release(1);
         }).activateNow();
         main.hold(20);
     },
     {
         "0,Simulation,activate,Low,0,,direct,,false",
         "0,Low,grant,Low,1,machine,,,",
         "0,Low,hold,Low,10,,,,",
         "0,Simulation,activate,High,0,,direct,,false",
         "0,High,hold,High,2,,,,",
         "0,Simulation,hold,Simulation,20,,,,",
         "2,High,interrupt,Low,-1,,,,",
         "2,High,grant,High,1,machine,,,",
         "2,High,hold,High,1,,,,",
         "2,Low,end,Low,,,,,",
         "3,High,end,High,,,,,",
         "20,Simulation,end,Simulation,,,,,",
     }},
    // The process that ends the run says so; nothing after it is recorded.
    {"Stop",
     [](Simulation& main, Cast& cast) {
         cast.make("Stopper", [&main](ScriptedProcess& self) {
             self.hold(1);
             main.stop();
         }).activateNow();
         main.hold(5);
     },
     {
         "0,Simulation,activate,Stopper,0,,direct,,false",
         "0,Stopper,hold,Stopper,1,,,,",
         "0,Simulation,hold,Simulation,5,,,,",
         "1,Stopper,stop,Stopper,,,,,",
     }},
};

INSTANTIATE_TEST_SUITE_P(Trace, ExactTrace, ::testing::ValuesIn(traceScenarios), testing::CaseName{});

// Driven a step at a time, each model leaves the same trace: pausing at
// every hand-over changes nothing of what the kernel does.
class SteppedTrace : public ::testing::TestWithParam<TraceScenario> {};

TEST_P(SteppedTrace, IsTheTraceOfTheRunNotDriven)
{
    std::ostringstream out;
    std::uint64_t steps = 0;
    {
        TraceWriter writer(out);
        SteppedRun run([&](Simulation& main) {
            Cast cast;
            GetParam().model(main, cast);
        });
        ASSERT_TRUE(setTrace(run.simulation(), &writer));
        while (run.step())
            ++steps;
        EXPECT_TRUE(run.over());
        EXPECT_TRUE(writer.close());
    }
    Lines lines = linesOf(out.str());
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    EXPECT_EQ(lines, GetParam().expected);
    EXPECT_GT(steps, 1u);
}

INSTANTIATE_TEST_SUITE_P(Trace, SteppedTrace, ::testing::ValuesIn(traceScenarios), testing::CaseName{});

// Names that CSV must quote and JSON must escape, read back by the CSV
// reader and by a JSON parser; the process that made the main block acts
// with no name before the run.
TEST(TraceWriting, CsvAndJsonLinesReadBackAsWritten)
{
    for (TraceFormat format : {TraceFormat::csv, TraceFormat::jsonLines}) {
        std::ostringstream out;
        {
            TraceWriter writer(out, format);
            Simulation block(0);
            ScriptedProcess odd;
            odd.setName("a, \"b\"\nc");
            ASSERT_TRUE(setTrace(block, &writer));
            odd.activateAt(2.5);
            EXPECT_TRUE(writer.close());
            EXPECT_EQ(writer.records(), 1u);
        }
        if (format == TraceFormat::csv) {
            const std::string text = out.str();
            detail::CsvReader reader(text);
            std::vector<std::string> fields;
            ASSERT_TRUE(reader.next(fields));
            EXPECT_EQ(fields.size(), 9u);
            ASSERT_TRUE(reader.next(fields));
            EXPECT_EQ(fields, (std::vector<std::string>{"0", "", "activate", "a, \"b\"\nc", "2.5", "", "at", "", "false"}));
            EXPECT_FALSE(reader.next(fields));
        } else {
            Lines lines = linesOf(out.str());
            ASSERT_EQ(lines.size(), 1u);
            const nlohmann::json record = nlohmann::json::parse(lines[0]);
            EXPECT_EQ(record, nlohmann::json::parse(R"({"time":0,"process":null,"operation":"activate",
                "target":"a, \"b\"\nc","value":2.5,"object":null,"kind":"at","reference":null,"prior":false})"));
        }
    }
}

// Values that are not finite: a wait with no limit is inf in CSV and null in
// JSON; an activation that made no notice has no value at all.
TEST(TraceWriting, ValuesThatAreNotFinite)
{
    std::ostringstream csv;
    std::ostringstream json;
    TraceWriter csvWriter(csv);
    TraceWriter jsonWriter(json, TraceFormat::jsonLines);
    TraceRecord wait;
    wait.operation = TraceOperation::wait;
    wait.value = std::numeric_limits<double>::infinity();
    wait.object = "queue";
    TraceRecord passive;
    passive.operation = TraceOperation::reactivate;
    passive.value = std::numeric_limits<double>::quiet_NaN();
    passive.kind = before;
    for (const TraceRecord& r : {wait, passive}) {
        csvWriter.record(r);
        jsonWriter.record(r);
    }
    EXPECT_TRUE(csvWriter.close());
    EXPECT_TRUE(jsonWriter.close());
    EXPECT_EQ(linesOf(csv.str()), (Lines{header, "0,,wait,,inf,queue,,,", "0,,reactivate,,,,before,,false"}));
    Lines lines = linesOf(json.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(nlohmann::json::parse(lines[0])["value"].is_null());
    EXPECT_EQ(nlohmann::json::parse(lines[0])["object"], "queue");
    EXPECT_TRUE(nlohmann::json::parse(lines[1])["value"].is_null());
    EXPECT_EQ(nlohmann::json::parse(lines[1])["kind"], "before");
}

// Switched on and off while the run goes on, the trace holds exactly the
// operations in between; off again, it costs nothing and records nothing.
TEST(TraceSwitching, OnAndOffWhileTheRunGoesOn)
{
    std::ostringstream out;
    TraceWriter writer(out);
    runSimulation([&](Simulation& main) {
        main.hold(1);
        EXPECT_TRUE(setTrace(main, &writer));
        EXPECT_EQ(traceOf(main), &writer);
        EXPECT_TRUE(writer.tracing());
        main.hold(2);
        EXPECT_TRUE(setTrace(main, nullptr));
        EXPECT_EQ(traceOf(main), nullptr);
        EXPECT_FALSE(writer.tracing());
        main.hold(3);
    });
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(linesOf(out.str()), (Lines{header, "1,Simulation,hold,Simulation,2,,,,"}));
}

// Only the thread that holds the processor of the run may switch its trace.
TEST(TraceSwitching, AThreadOutsideTheRunChangesNothing)
{
    std::ostringstream out;
    TraceWriter writer(out);
    runSimulation([&](Simulation& main) {
        bool acted = true;
        std::thread outside([&] { acted = setTrace(main, &writer); });
        outside.join();
        EXPECT_FALSE(acted);
        EXPECT_EQ(traceOf(main), nullptr);
        main.hold(1);
    });
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(writer.records(), 0u);
}

// A sink traces one run at a time; destroyed while on, it switches itself
// off and the run goes on untraced.
TEST(TraceSwitching, ASinkMovesBetweenRunsAndLeavesAsItGoes)
{
    std::ostringstream out;
    TraceWriter writer(out);
    Simulation first(0);
    EXPECT_TRUE(setTrace(first, &writer));
    first.hold(1);
    {
        // Another run on another thread takes the sink over.
        std::thread other([&] {
            runSimulation([&](Simulation& main) {
                EXPECT_TRUE(setTrace(main, &writer));
                main.hold(2);
            });
        });
        other.join();
    }
    EXPECT_EQ(traceOf(first), nullptr);
    EXPECT_TRUE(writer.close());
    // The first run's hold made by the thread that made its block (no
    // process acting), then the other run's whole trace.
    EXPECT_EQ(linesOf(out.str()), (Lines{header, "0,,hold,Simulation,1,,,,", "0,Simulation,hold,Simulation,2,,,,",
                                         "2,Simulation,end,Simulation,,,,,"}));

    std::ostringstream lost;
    auto dropped = std::make_unique<TraceWriter>(lost);
    EXPECT_TRUE(setTrace(first, dropped.get()));
    EXPECT_TRUE(dropped->close());
    dropped.reset();
    EXPECT_EQ(traceOf(first), nullptr);
    ScriptedProcess later;
    later.activateAt(3);
    EXPECT_EQ(later.evtime(), 3.0);
}

// The cost of a long trace: a million holds, written as they come, keep no
// record in memory.
TEST(TraceWriting, AMillionRecordsStreamOut)
{
    const int holds = testing::underEmulator() ? 100000 : 1000000;
    std::ofstream devNull;
#if defined(_WIN32)
    devNull.open("NUL");
#else
    devNull.open("/dev/null");
#endif
    ASSERT_TRUE(devNull.is_open());
    TraceWriter writer(devNull);
    runSimulation([&](Simulation& main) {
        setTrace(main, &writer);
        for (int i = 0; i < holds; ++i)
            main.hold(1);
    });
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(writer.records(), static_cast<std::uint64_t>(holds) + 1);
}

// A sink that counts the records, and one that misbehaves.
struct Misbehaving final : TraceSink {
    enum class How { throws, holds, switchesTrace } how;
    explicit Misbehaving(How h)
        : how(h)
    {
    }
    void record(const TraceRecord&) override
    {
        if (how == How::throws)
            throw std::runtime_error("the sink broke");
        if (how == How::holds)
            current()->hold(1);
        if (how == How::switchesTrace && run != nullptr) {
            // Refused: the record being made would be left half delivered.
            switched = setTrace(*run, nullptr);
            ++records;
        }
    }
    Simulation* run = nullptr;
    bool switched = false;
    int records = 0;
};

TEST(TraceSwitching, ASinkCannotSwitchTheTraceInsideRecord)
{
    Misbehaving sink(Misbehaving::How::switchesTrace);
    runSimulation([&](Simulation& main) {
        sink.run = &main;
        EXPECT_TRUE(setTrace(main, &sink));
        main.hold(1);
        main.hold(1);
        EXPECT_EQ(traceOf(main), &sink);
    });
    EXPECT_FALSE(sink.switched);
    EXPECT_EQ(sink.records, 3);
}

void traceTo(TraceSink& sink)
{
    runSimulation([&](Simulation& main) {
        setTrace(main, &sink);
        main.hold(1);
    });
}

class TraceFailure : public testing::FatalRun {};

TEST_P(TraceFailure, EndsTheRunWithAMessage)
{
    expectFatal(GetParam());
}

const testing::FatalCase traceFailures[] = {
    {"SinkThrows",
     [] {
         Misbehaving sink(Misbehaving::How::throws);
         traceTo(sink);
     },
     "a trace sink let an exception out of record\\(\\): the sink broke"},
    {"SinkSchedules",
     [] {
         Misbehaving sink(Misbehaving::How::holds);
         traceTo(sink);
     },
     "a trace sink's record\\(\\) made a scheduling or waiting operation"},
    {"FileCannotBeMade",
     [] {
         TraceWriter writer("/nonexistent-directory/trace.csv");
         traceTo(writer);
     },
     "the trace file /nonexistent-directory/trace.csv cannot be written: it cannot be made"},
#if !defined(_WIN32)
    {"DiskFullMidRun",
     [] {
         TraceWriter writer("/dev/full");
         runSimulation([&](Simulation& main) {
             setTrace(main, &writer);
             for (int i = 0; i < 100000; ++i)
                 main.hold(1);
         });
     },
     "the trace file /dev/full cannot be written: a write failed: No space left on device"},
    {"DiskFullAtTheEnd",
     [] {
         // The few records fit the buffer; the loss shows when it is
         // written out, as the writer goes.
         TraceWriter writer("/dev/full");
         traceTo(writer);
     },
     "the trace file /dev/full was not written: a write failed: No space left on device"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Trace, TraceFailure, ::testing::ValuesIn(traceFailures), testing::CaseName{});

#if !defined(_WIN32)
// A close that fails answers so, and the writer then goes quietly.
TEST(TraceWriting, AFailedCloseAnswersFalse)
{
    TraceWriter writer("/dev/full");
    EXPECT_FALSE(writer.failed());
    traceTo(writer);
    EXPECT_FALSE(writer.close());
    EXPECT_FALSE(writer.close());
    EXPECT_TRUE(writer.failed());
    EXPECT_NE(writer.error().find("No space left on device"), std::string::npos);
}
#endif

TEST(TraceWriting, AFileThatCannotBeMadeIsKnownBeforeTheRun)
{
    TraceWriter writer("/nonexistent-directory/trace.csv");
    EXPECT_TRUE(writer.failed());
    EXPECT_NE(writer.error().find("cannot be made"), std::string::npos);
    EXPECT_FALSE(writer.close());
}

TEST(TraceWriting, OperationWordsCoverTheEnumerations)
{
    EXPECT_STREQ(traceOperationName(TraceOperation::stop), "stop");
    EXPECT_STREQ(traceOperationName(static_cast<TraceOperation>(200)), "?");
    EXPECT_STREQ(activationKindName(after), "after");
    EXPECT_STREQ(activationKindName(static_cast<ActivationKind>(9)), "?");
}

} // namespace
} // namespace sim
