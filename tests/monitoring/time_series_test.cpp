// Time series of the waiting objects' quantities and of values a model
// reports: the points each change gives, the thinning, what is written (CSV
// read back by the CSV reader, JSON lines), failed writes, and series and
// quantities that go in either order.

#include <simulation/level.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/priority_store.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/store.h>
#include <simulation/time_series.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "case_name.h"
#include "csv.h"
#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;
using Points = std::vector<TimeSeries::Point>;

// Writes the points as time:value with a space between them, such as "0:5 2:2". tellp() is still 0
// before the first point, which keeps a space from leading the text. Numbers take the stream's
// default format, so values that need more than six digits would be rounded.
std::string text(const Points& points)
{
    std::ostringstream out;
    for (const TimeSeries::Point& p : points)
        out << (out.tellp() > 0 ? " " : "") << p.time << ":" << p.value;
    return out.str();
}

// A and B each take the one unit for 2 (B waits from 1 to 2); each also
// takes 3 from a level of 5 and puts 1 back into a store.
TEST(WatchedQuantities, EachChangeOfAWaitingObjectIsAPoint)
{
    runSimulation([](Simulation& main) {
        // The quantities are declared before the series, so at the end of the lambda the series
        // are destroyed first.
        Resource r(1);
        PriorityResource p(1);
        Level l({.capacity = 10, .initial = 5});
        Store<int> s;
        PriorityStore<int> ps;
        TimeSeries inUse("in use"), queue("queue"), priorityInUse("priority in use"), priorityQueue("priority queue"),
            amount("amount"), getters("getters"), items("items"), urgentItems("urgent items");
        // Attaching records the present value at once, so each expected text opens with a point at
        // time 0 before anything has changed, such as 0:5 for the level.
        inUse.attach(r.watchUnitsInUse());
        queue.attach(r.watchQueueLength());
        priorityInUse.attach(p.watchUnitsInUse());
        priorityQueue.attach(p.watchQueueLength());
        amount.attach(l.watchContents());
        getters.attach(l.watchGetters());
        items.attach(s.watchContents());
        urgentItems.attach(ps.watchContents());
        // A runs from 0 to 2. B starts at 1, waits for r until A releases it at 2, and holds until
        // 4.
        auto customer = [&](ScriptedProcess& self) {
            r.acquire(1);
            p.acquire(1);
            self.hold(2);
            p.release(1);
            r.release(1);
            // The level goes from 5 to 2 when A takes 3 at time 2, to 6 when the main block puts 4
            // at time 3, and to 3 when B takes 3 at time 4.
            l.get(3);
            s.put(1);
            ps.put(1, Priority{2});
        };
        ScriptedProcess a(customer), b(customer);
        a.activateAt(0);
        b.activateAt(1);
        main.hold(3);
        // Without this put, B would find only 2 at time 4 and wait, which would add points to the
        // getters.
        l.put(4);
        // Takes the item that A put at 2, so the store is back at 0 before B puts its own at 4.
        // Nothing is taken from the priority store, which therefore climbs to 2.
        s.get();
        // Gives B time to finish at 4 before the points are read and the locals are destroyed.
        main.hold(10);
        // A's release and B's taking of the unit are two changes at the same time 2, and without
        // thinning both stay: 2:0, then 2:1.
        EXPECT_EQ(text(inUse.points()), "0:0 0:1 2:0 2:1 4:0");
        EXPECT_EQ(text(queue.points()), "0:0 1:1 2:0");
        EXPECT_EQ(text(priorityInUse.points()), "0:0 0:1 2:0 2:1 4:0");
        EXPECT_EQ(text(priorityQueue.points()), "0:0") << "P is free whenever one asks for it";
        EXPECT_EQ(text(amount.points()), "0:5 2:2 3:6 4:3");
        EXPECT_EQ(text(getters.points()), "0:0") << "nobody waited for the level";
        EXPECT_EQ(text(items.points()), "0:0 2:1 3:0 4:1");
        EXPECT_EQ(text(urgentItems.points()), "0:0 2:1 4:2");
    });
}

// B waits from 1 for more than the level holds, and Q from 2 for more room
// than is left; both give up at 3. W waits for the priority resource from 1
// until the main block gives it back at 3.
TEST(WatchedQuantities, TheQueuesOfALevelAndAPriorityResource)
{
    runSimulation([](Simulation& main) {
        Level l({.capacity = 4, .initial = 2});
        PriorityResource p(1, true);
        TimeSeries getters("getters"), putters("putters"), queue("queue");
        getters.attach(l.watchGetters());
        putters.attach(l.watchPutters());
        queue.attach(p.watchQueueLength());
        // Each second argument limits the wait. B wants 4 where 2 are held and waits from 1 to 1 +
        // 2 = 3. Q would bring the level to 2 + 3 = 5, above its capacity of 4, and waits from 2
        // to 2 + 1 = 3.
        ScriptedProcess b([&](ScriptedProcess&) { l.get(4, 2); });
        ScriptedProcess q([&](ScriptedProcess&) { l.put(3, 1); });
        ScriptedProcess w([&](ScriptedProcess&) { p.use(1, 1); });
        b.activateAt(1);
        q.activateAt(2);
        w.activateAt(1);
        // The main block takes the unit at time 0, before its hold lets W start at 1, so W has to
        // queue.
        p.acquire(1, Priority{5});
        main.hold(3);
        p.release(1);
        // W gets the unit at 3 and keeps it for 1, so this hold lets it finish before the locals
        // go.
        main.hold(5);
        EXPECT_EQ(text(getters.points()), "0:0 1:1 3:0");
        EXPECT_EQ(text(putters.points()), "0:0 2:1 3:0");
        EXPECT_EQ(text(queue.points()), "0:0 1:1 3:0");
    });
}

// A value the model reports, thinned as the table says. The changes come at
// times 0 0 1 1 1 2 3 3 with values 1 to 8.
struct ThinningCase {
    const char* name;
    Thinning thinning;
    // The points that remain, in the form text() writes.
    const char* expected;
};

class Thinned : public ::testing::TestWithParam<ThinningCase> {};

TEST_P(Thinned, KeepsTheFirstAndLastPoints)
{
    runSimulation([](Simulation& main) {
        TimeSeries series("x", GetParam().thinning);
        const double times[] = {0, 0, 1, 1, 1, 2, 3, 3};
        double value = 0;
        for (double t : times) {
            // The main block holds only when the next time lies ahead. For equal times it records
            // again at once, which gives several points at one time.
            if (t > time())
                main.hold(t - time());
            series.record(++value);
        }
        EXPECT_EQ(text(series.points()), GetParam().expected);
        // changes() counts the recorded values, not the points kept, so it is 8 under every
        // thinning.
        EXPECT_EQ(series.changes(), 8u);
    });
}

// The last point is kept even when the count would skip it: every third of 1 to 8 gives 1, 4, 7,
// and 8 is added. With both options, the last at each time come first, 2, 5, 6, 8, and every third
// of those is 2 and 8. Options left out keep their defaults, and the empty braces thin nothing.
const ThinningCase thinnings[] = {
    {"none", {}, "0:1 0:2 1:3 1:4 1:5 2:6 3:7 3:8"},
    {"the_last_at_each_time", {.lastAtEachTime = true}, "0:2 1:5 2:6 3:8"},
    {"every_third", {.everyKth = 3}, "0:1 1:4 3:7 3:8"},
    {"every_third_of_the_last_at_each_time", {.lastAtEachTime = true, .everyKth = 3}, "0:2 3:8"},
    {"every_fifth", {.everyKth = 5}, "0:1 2:6 3:8"},
    {"every_zeroth_counts_as_every_one", {.everyKth = 0}, "0:1 0:2 1:3 1:4 1:5 2:6 3:7 3:8"},
    {"every_hundredth", {.everyKth = 100}, "0:1 3:8"},
};

INSTANTIATE_TEST_SUITE_P(Series, Thinned, ::testing::ValuesIn(thinnings), sim::testing::CaseName{});

// A series whose name needs quoting, and numbers of every kind.
TimeSeries& oddSeries(Simulation& main, TimeSeries& series)
{
    // Gives six points: one at time 0, two at 0.5 and three at 2.5. The two infinities and the NaN
    // are there because CSV and JSON write them differently.
    series.record(0.1);
    main.hold(0.5);
    series.record(1e-300);
    series.record(std::numeric_limits<double>::quiet_NaN());
    main.hold(2);
    series.record(std::numeric_limits<double>::infinity());
    series.record(-std::numeric_limits<double>::infinity());
    series.record(3);
    return series;
}

TEST(SeriesWritten, AsCsvThatTheCsvReaderReadsBack)
{
    runSimulation([](Simulation& main) {
        TimeSeries series("queue, \"main\"");
        oddSeries(main, series);
        std::ostringstream out;
        ASSERT_TRUE(series.writeCsv(out));
        // The name holds a comma and quotes, so each record puts it in quotes and doubles the ones
        // inside. The values that are not finite are written as nan, inf and -inf.
        EXPECT_EQ(out.str(), "series,time,value\n"
                             "\"queue, \"\"main\"\"\",0,0.1\n"
                             "\"queue, \"\"main\"\"\",0.5,1e-300\n"
                             "\"queue, \"\"main\"\"\",0.5,nan\n"
                             "\"queue, \"\"main\"\"\",2.5,inf\n"
                             "\"queue, \"\"main\"\"\",2.5,-inf\n"
                             "\"queue, \"\"main\"\"\",2.5,3\n");
        // The text gets a name of its own and outlives the reader, so the reader may refer to it
        // without copying.
        const std::string written = out.str();
        detail::CsvReader reader(written);
        std::vector<std::string> fields;
        ASSERT_TRUE(reader.next(fields));
        EXPECT_EQ(fields, (std::vector<std::string>{"series", "time", "value"}));
        ASSERT_TRUE(reader.next(fields));
        EXPECT_EQ(fields, (std::vector<std::string>{"queue, \"main\"", "0", "0.1"}));
        // Starts at 1 because the first point was read just above; the header is not counted. The
        // loop adds the other five.
        int records = 1;
        while (reader.next(fields))
            ++records;
        EXPECT_EQ(records, 6);
    });
}

TEST(SeriesWritten, AsJsonLinesWithNullForWhatIsNotANumber)
{
    runSimulation([](Simulation& main) {
        TimeSeries series("a \"b\" \\ c\n");
        oddSeries(main, series);
        std::ostringstream out;
        ASSERT_TRUE(series.writeJsonLines(out));
        const std::string name = R"("series":"a \"b\" \\ c\u000a")";
        // JSON has no NaN or infinity, so the third, fourth and fifth points have null as their
        // value.
        EXPECT_EQ(out.str(), "{" + name + R"(,"time":0,"value":0.1})" + "\n" +
                "{" + name + R"(,"time":0.5,"value":1e-300})" + "\n" +
                "{" + name + R"(,"time":0.5,"value":null})" + "\n" +
                "{" + name + R"(,"time":2.5,"value":null})" + "\n" +
                "{" + name + R"(,"time":2.5,"value":null})" + "\n" +
                "{" + name + R"(,"time":2.5,"value":3})" + "\n");
        // Each line is a JSON object that a JSON reader takes.
        std::istringstream lines(out.str());
        std::string line;
        int read = 0;
        while (std::getline(lines, line)) {
            // parse throws on malformed text, so a broken line cannot pass unnoticed.
            const nlohmann::json point = nlohmann::json::parse(line);
            // Reading the name back undoes the escapes and must give the original, newline
            // included.
            EXPECT_EQ(point.at("series"), series.name());
            ++read;
        }
        EXPECT_EQ(read, 6);
    });
}

TEST(SeriesWritten, SeveralInOneTextAndAStreamThatFails)
{
    runSimulation([](Simulation& main) {
        TimeSeries a("a"), b("b");
        a.record(1);
        main.hold(1);
        b.record(2);
        std::ostringstream csv, json;
        // The null pointer in the list is skipped, and the two series share one header.
        ASSERT_TRUE(writeSeriesCsv(csv, {&a, nullptr, &b}));
        EXPECT_EQ(csv.str(), "series,time,value\na,0,1\nb,1,2\n");
        // The series come in the order of the list, not of their times: b at 1 stands before a at
        // 0.
        ASSERT_TRUE(writeSeriesJsonLines(json, {&b, &a}));
        EXPECT_EQ(json.str(), "{\"series\":\"b\",\"time\":1,\"value\":2}\n{\"series\":\"a\",\"time\":0,\"value\":1}\n");
        std::ostringstream failed;
        // The stream is already bad before the first write, so both writers have to answer false.
        failed.setstate(std::ios::badbit);
        EXPECT_FALSE(a.writeCsv(failed));
        EXPECT_FALSE(a.writeJsonLines(failed));
    });
}

// A file of this test program's run alone: both backends' runs of every case
// go on at once.
std::string temporaryPath(const std::string& name)
{
#if defined(_WIN32)
    const long process = _getpid();
#else
    const long process = getpid();
#endif
    return ::testing::TempDir() + "time_series_test_" + std::to_string(process) + "_" + name;
}

std::string fileText(const std::string& path)
{
    // Binary mode keeps Windows from translating line ends, so the bytes are compared as written.
    // A file that cannot be opened gives an empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SeriesWritten, ToFilesThatAreReplacedAndNeverToAFileThatFailed)
{
    runSimulation([](Simulation&) {
        TimeSeries series("s");
        series.record(4);
        const std::string csvPath = temporaryPath("series.csv");
        const std::string jsonPath = temporaryPath("series.jsonl");
        // The temporary stream closes the file at the end of this statement, before writeCsv opens
        // it. The old text has 38 characters and the new one 24, so a file that was not cut short
        // would show the rest.
        std::ofstream(csvPath, std::ios::binary) << "an older and longer text that must go\n";
        ASSERT_TRUE(series.writeCsv(csvPath));
        EXPECT_EQ(fileText(csvPath), "series,time,value\ns,0,4\n");
        ASSERT_TRUE(series.writeJsonLines(jsonPath));
        EXPECT_EQ(fileText(jsonPath), "{\"series\":\"s\",\"time\":0,\"value\":4}\n");
        std::remove(csvPath.c_str());
        std::remove(jsonPath.c_str());

        // The folder in this path does not exist, so the file cannot be opened.
        const std::string nowhere = temporaryPath("no such folder") + "/series.csv";
        EXPECT_FALSE(series.writeCsv(nowhere));
        EXPECT_FALSE(writeSeriesJsonLines(nowhere, {&series}));
#if !defined(_WIN32)
        // Every write to /dev/full fails for want of room.
        EXPECT_FALSE(series.writeCsv("/dev/full"));
        // A text this short can sit in a buffer until it is flushed, so the error may appear only
        // then; the answer has to take that into account.
        EXPECT_FALSE(series.writeJsonLines("/dev/full"));
#endif
    });
}

// Series and quantities go in either order; two series may follow one
// quantity; a series follows one quantity at a time and may be reset.
TEST(SeriesLifetime, SeriesAndQuantitiesGoInEitherOrder)
{
    runSimulation([](Simulation& main) {
        // Held by pointer so that the level can be destroyed halfway through the test.
        // LevelOptions is spelled out because make_unique cannot deduce a type from bare braces.
        auto level = std::make_unique<Level>(LevelOptions{.capacity = 10});
        Level other({.initial = 7});
        TimeSeries kept("kept");
        auto gone = std::make_unique<TimeSeries>("gone");
        kept.attach(level->watchContents());
        gone->attach(level->watchContents());
        TimeSeries second("second");
        second.attach(level->watchContents());
        level->put(1);
        // This is the pointer's reset, which destroys the series. The level lives on, and its next
        // put must reach only the two that remain.
        gone.reset();
        level->put(2);
        EXPECT_EQ(text(kept.points()), "0:0 0:1 0:3");
        EXPECT_EQ(text(second.points()), "0:0 0:1 0:3");

        // Attaching to another quantity ends the first attachment and records the new value at
        // once, 0:7. The put on the first level at time 1 then reaches kept alone.
        second.attach(other.watchContents());
        main.hold(1);
        level->put(1);
        other.get(2);
        EXPECT_EQ(text(second.points()), "0:0 0:1 0:3 0:7 1:5") << "it left the first level for the other";

        // Destroying the level detaches kept but leaves its points, and values can still be
        // recorded by hand, as 1:9 shows.
        level.reset();
        EXPECT_FALSE(kept.attached());
        kept.record(9);
        EXPECT_EQ(text(kept.points()), "0:0 0:1 0:3 1:4 1:9");

        main.hold(1);
        // The series' own reset drops the old points and the count but keeps the attachment,
        // starting again with the present value, 2:5. The next get adds 2:4; the one after
        // detach() adds nothing, so changes() is 2.
        second.reset();
        other.get(1);
        second.detach();
        other.get(1);
        EXPECT_EQ(text(second.points()), "2:5 2:4");
        EXPECT_EQ(second.changes(), 2u);
    });
}

} // namespace
} // namespace sim
