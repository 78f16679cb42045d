// The rule checker itself: it accepts the golden run and small hand-made
// traces that keep the rules, and it rejects each of a set of deliberate
// corruptions with the rule that they break.

#include "trace_checker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pubs_check::CheckOptions;
using pubs_check::checkTrace;
using pubs_check::Violation;

// Streams the whole file into one string, in binary mode so that line ends arrive as stored. A
// file that cannot be opened gives an empty string instead of an error, so the tests of the golden
// run assert that the text is not empty before they use it.
std::string readGolden()
{
    std::ifstream file(PUBS_GOLDEN_FILE, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The newlines are dropped, and a newline at the very end adds no empty last element. joinLines
// puts one after each line, so splitting and joining gives back a text that ends with a newline.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

std::string describeAll(const std::vector<Violation>& violations)
{
    std::string text;
    for (std::size_t k = 0; k < violations.size() && k < 10; ++k)
        text += pubs_check::describe(violations[k]) + "\n";
    return text;
}

// True when at least one violation carries this tag. Others may stand beside it, since a single
// edited line can upset several rules at once.
bool breaks(const std::vector<Violation>& violations, const std::string& rule)
{
    for (const auto& v : violations)
        if (v.rule == rule)
            return true;
    return false;
}

// Six decimals, as the times in the trace are printed: 0.75 becomes 0.750000. An edited line thus
// keeps its format, and the checker has to object to the value itself.
std::string timeText(double t)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", t);
    return buffer;
}

// A line of a kind: it starts with `start` and contains `part` after it.
struct Kind {
    std::string start;
    std::string part = {};
    bool operator()(const std::string& line) const
    {
        // rfind with position 0 can match only at the start of the line, so it is a prefix test.
        // The search for the part begins after the prefix, so the two cannot overlap, and an empty
        // part matches any line with the right prefix.
        return line.rfind(start, 0) == 0 && line.find(part, start.size()) != std::string::npos;
    }
};

// The index of the first line of the kind at or after `from`; fails the test
// when there is none (the golden run is chosen to have each kind).
std::size_t findLine(const std::vector<std::string>& lines, const Kind& kind, std::size_t from = 0)
{
    for (std::size_t i = from; i < lines.size(); ++i)
        if (kind(lines[i]))
            return i;
    ADD_FAILURE() << "the golden run has no line \"" << kind.start << "..." << kind.part << "...\"";
    return lines.size();
}

// Changes the first occurrence only. When there is none the text comes back as it was, which the
// corruption test notices because the lines then still equal the golden ones.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

double timeOf(const std::string& line)
{
    // Reads the number after the last colon and space, so "Stul 1 obslouzen: 15.000000" gives 15.
    // Use it only on lines that end in a time; the "si priseda" lines have none.
    return std::stod(line.substr(line.rfind(": ") + 2));
}

std::string withTime(const std::string& line, double t)
{
    return line.substr(0, line.rfind(": ") + 2) + timeText(t);
}

// The line before `index` on which this worker went to a pub.
std::size_t lastWalkOf(const std::vector<std::string>& lines, std::size_t index, const std::string& worker)
{
    // The test comes before the decrement, so the body sees index - 1 down to 0 and the unsigned
    // counter never wraps inside it. Going backwards finds the latest walk, which matters because
    // a worker walks many times in a run.
    for (std::size_t i = index; i-- > 0;)
        if (lines[i].rfind("Delnik " + worker + " jde do hospody", 0) == 0)
            return i;
    ADD_FAILURE() << "no walk of worker " << worker << " before line " << index + 1;
    return 0;
}

TEST(RuleChecker, AcceptsTheGoldenRun)
{
    std::string golden = readGolden();
    ASSERT_FALSE(golden.empty()) << "cannot read " << PUBS_GOLDEN_FILE;
    auto violations = checkTrace(golden);
    EXPECT_TRUE(violations.empty()) << describeAll(violations);
}

// One deliberate edit of the golden lines, made in place by apply, with the tag that at least one
// resulting violation must have.
struct Corruption {
    const char* what;
    const char* rule;
    std::function<void(std::vector<std::string>&)> apply;
};

TEST(RuleChecker, RejectsEachCorruptionOfTheGoldenRun)
{
    using Lines = std::vector<std::string>;
    const Corruption corruptions[] = {
        {"a worker number without its zeros", "format",
         [](Lines& l) {
             // The time and the place in the trace stay right, so only the width of the number is
             // wrong.
             std::size_t i = findLine(l, {"Delnik 001 odchazi z tovarny: "});
             l[i] = "Delnik 1 odchazi z tovarny: 0.000000";
         }},
        {"a line of no format", "format", [](Lines& l) { l.insert(l.begin() + 5, "Delnik 007 zpiva: 3.000000"); }},
        {"a worker leaving the factory late", "worker",
         [](Lines& l) {
             // Worker 2 is due at (2 - 1) / 2 = 0.5, so 0.75 is a well-formed time that breaks the
             // departure rule.
             std::size_t i = findLine(l, {"Delnik 002 odchazi z tovarny: "});
             l[i] = withTime(l[i], 0.75);
         }},
        {"time going back", "time",
         [](Lines& l) {
             std::size_t i = findLine(l, {"Stul ", " obslouzen: "});
             std::size_t j = findLine(l, {"Stul ", " obslouzen: "}, i + 1);
             std::swap(l[i], l[j]);
         }},
        {"a walk of 9.5 minutes", "walk",
         [](Lines& l) {
             // A worker who finds no place gets a line with a time, unlike one who sits down, so
             // the arrival can be moved directly. The three characters after "delnika " are the
             // worker's number, and the new time is 9.5 after that worker's latest walk began,
             // just under the minimum of 10.
             std::size_t i = findLine(l, {"V hospode "});
             std::string worker = l[i].substr(l[i].find("delnika ") + 8, 3);
             l[i] = withTime(l[i], timeOf(l[lastWalkOf(l, i, worker)]) + 9.5);
         }},
        {"a walk of 30.5 minutes", "walk",
         [](Lines& l) {
             std::size_t i = findLine(l, {"V hospode "});
             std::string worker = l[i].substr(l[i].find("delnika ") + 8, 3);
             l[i] = withTime(l[i], timeOf(l[lastWalkOf(l, i, worker)]) + 30.5);
         }},
        {"free seats miscounted", "seat",
         [](Lines& l) {
             // Three free seats mean that one of the four is taken. The count is the last
             // character of the line, so replacing that character is enough.
             std::size_t i = findLine(l, {"Delnik ", ", volno 3"});
             l[i].back() = '2';
         }},
        {"an empty table taken while an earlier one is empty", "seat",
         [](Lines& l) {
             // The comma after the 1 keeps tables 10 and up from matching. Moving the worker to
             // table 2 leaves table 1 empty before it.
             std::size_t i = findLine(l, {"Delnik ", " ke stolu 1, volno 4"});
             l[i] = replaced(l[i], "ke stolu 1,", "ke stolu 2,");
         }},
        {"a service of 4 minutes", "service",
         [](Lines& l) {
             std::size_t i = findLine(l, {"Stul ", " obslouzen: "});
             l[i] = withTime(l[i], timeOf(l[i]) - 1);
         }},
        {"a drinking period out of 20 to 30 minutes", "drink",
         [](Lines& l) {
             // The table's line and its guests' drink lines, all 15 minutes later.
             std::size_t i = findLine(l, {"Stul ", " se napil: "});
             // The shortest allowed period is 20 minutes, so 15 more gives at least 35 and is over
             // the limit of 30 whatever was drawn. The guests' lines move to the same time, so
             // that the table and its guests still agree.
             double t = timeOf(l[i]) + 15;
             l[i] = withTime(l[i], t);
             for (std::size_t k = i + 1; k < l.size() && l[k].find(" se napil: ") != std::string::npos; ++k)
                 l[k] = withTime(l[k], t);
         }},
        {"a guest who does not drink", "drink",
         [](Lines& l) { l.erase(l.begin() + static_cast<long>(findLine(l, {"Delnik ", " se napil: "}))); }},
        {"a table that keeps guests and does not queue again", "table",
         [](Lines& l) {
             // Looks for a table whose guests' drink lines are followed directly by its return to
             // the queue, and removes that return. Not every table that has drunk queues again, so
             // the first one found may not do.
             std::size_t i = findLine(l, {"Stul ", " se napil: "});
             while (i < l.size()) {
                 std::size_t k = i + 1;
                 while (l[k].find("Delnik") == 0 && l[k].find(" se napil: ") != std::string::npos)
                     ++k;
                 if (l[k].find(" se radi do fronty: ") != std::string::npos) {
                     l.erase(l.begin() + static_cast<long>(k));
                     return;
                 }
                 // Something else followed the drink lines, so the search goes on from the first
                 // line not yet looked at.
                 i = findLine(l, {"Stul ", " se napil: "}, k);
             }
         }},
        {"a decision that takes time", "worker",
         [](Lines& l) {
             // A walk must begin at the very time of the event that led to the decision, so even
             // half a minute more is wrong. The inner search starts this one at the first table
             // that has finished drinking.
             std::size_t i = findLine(l, {"Delnik ", " jde do hospody "}, findLine(l, {"Stul ", " se napil: "}));
             l[i] = withTime(l[i], timeOf(l[i]) + 0.5);
         }},
        {"beers miscounted on going home", "beers",
         [](Lines& l) {
             // The trace still shows three drink lines for this worker, so the reported four
             // cannot match them.
             std::size_t i = findLine(l, {"Delnik ", " jde domu, ma 3 "});
             l[i] = replaced(l[i], "ma 3 ", "ma 4 ");
         }},
        {"the end of the week at another time", "report",
         [](Lines& l) { l[findLine(l, {"End of simulation"})] = "End of simulation --- time: 10079.000000"; }},
        {"a histogram cell off by one", "report",
         [](Lines& l) {
             // The first row of the histogram follows the rule of dashes, and its first cell is
             // three characters wide. Printing with %3d keeps that width, so "  7" becomes "  8"
             // and the columns stay in place.
             std::size_t i = findLine(l, {std::string(63, '-')}) + 1;
             char cell[16];
             std::snprintf(cell, sizeof cell, "%3d", std::stoi(l[i].substr(0, 3)) + 1);
             l[i].replace(0, 3, cell);
         }},
        {"the average off by 0.005", "report",
         [](Lines& l) {
             // One beer among 200 workers moves the average by 1 / 200 = 0.005, so this is the
             // smallest error that a miscount could cause; 4.250 would become 4.255.
             std::size_t i = findLine(l, {"Prumerne piv na delnika: "});
             char buffer[64];
             std::snprintf(buffer, sizeof buffer, "Prumerne piv na delnika: %.3f",
                           std::stod(l[i].substr(l[i].find(": ") + 2)) + 0.005);
             l[i] = buffer;
         }},
        {"the time of day an hour late", "report",
         [](Lines& l) {
             // The hour starts at position 5, after "Cas: ". Searching for the colon from there
             // skips the one in the label and finds the one before the minutes, so "Cas: 17:05"
             // becomes "Cas: 18:05".
             std::size_t i = findLine(l, {"Cas: "});
             int hour = std::stoi(l[i].substr(5));
             l[i] = "Cas: " + std::to_string(hour + 1) + l[i].substr(l[i].find(':', 5));
         }},
        {"a line after the report", "report", [](Lines& l) { l.push_back("Cas: 17:00"); }},
        {"the report missing", "report",
         [](Lines& l) { l.erase(l.begin() + static_cast<long>(findLine(l, {"End of simulation"})), l.end()); }},
    };

    const std::vector<std::string> golden = splitLines(readGolden());
    ASSERT_FALSE(golden.empty());
    for (const auto& corruption : corruptions) {
        SCOPED_TRACE(corruption.what);
        // Each corruption works on a fresh copy, so the edits never add up.
        std::vector<std::string> lines = golden;
        corruption.apply(lines);
        // An edit that had no effect would prove nothing about the checker. This assertion ends
        // the whole test, while the expectation below lets the remaining corruptions run.
        ASSERT_NE(lines, golden) << "the corruption changed nothing";
        auto violations = checkTrace(joinLines(lines));
        EXPECT_TRUE(breaks(violations, corruption.rule))
            << "expected a violation of \"" << corruption.rule << "\", got:\n"
            << describeAll(violations);
    }
}

// Three workers in pub 0. Table 3 overtakes table 2 in the waiter's queue, so
// worker 3 is of the favoured group and worker 2 is not; the last two
// services follow.
std::vector<std::string> overtakingTrace(bool secondOvertakingToo)
{
    // Table 2 queues at 11 and table 3 at 12, yet the service that ends at 20 is table 3's, which
    // is the first overtaking. The rest keeps the rules: services take 5 minutes, and the tables
    // drink for 20, 27 and 20 minutes.
    std::vector<std::string> lines = {
        "--- Demonstration of SIMULATION module -- time 0.000000",
        "Delnik 001 odchazi z tovarny: 0.000000",
        "Delnik 001 jde do hospody 0: 0.000000",
        "Delnik 002 odchazi z tovarny: 0.500000",
        "Delnik 002 jde do hospody 0: 0.500000",
        "Delnik 003 odchazi z tovarny: 1.000000",
        "Delnik 003 jde do hospody 0: 1.000000",
        "Delnik 001 si priseda v hospode 0 ke stolu 1, volno 4",
        "Stul 1 se radi do fronty: 10.000000",
        "Delnik 002 si priseda v hospode 0 ke stolu 2, volno 4",
        "Stul 2 se radi do fronty: 11.000000",
        "Delnik 003 si priseda v hospode 0 ke stolu 3, volno 4",
        "Stul 3 se radi do fronty: 12.000000",
        "Stul 1 obslouzen: 15.000000",
        "Stul 3 obslouzen: 20.000000",
        "Stul 2 obslouzen: 25.000000",
        "Stul 3 se napil: 40.000000",
        "Delnik 003 se napil: 40.000000",
        "Stul 3 se radi do fronty: 40.000000",
        "Stul 1 se napil: 42.000000",
        "Delnik 001 se napil: 42.000000",
        "Stul 1 se radi do fronty: 42.000000",
        "Stul 2 se napil: 45.000000",
        "Delnik 002 se napil: 45.000000",
        "Stul 2 se radi do fronty: 45.000000",
        "Stul 3 obslouzen: 45.000000",
    };
    if (secondOvertakingToo) {
        // Table 2 now overtakes table 1: worker 2 would be of the favoured
        // group after all.
        lines.push_back("Stul 2 obslouzen: 50.000000");
        lines.push_back("Stul 1 obslouzen: 55.000000");
    } else {
        // Table 1 queued at 42 and table 2 at 45, so this is the order of arrival and implies
        // nothing new about the groups.
        lines.push_back("Stul 1 obslouzen: 50.000000");
        lines.push_back("Stul 2 obslouzen: 55.000000");
    }
    return lines;
}

// Worker 2 passes worker 1's table with free seats in pub 0, so they are of
// different groups; in pub 1 it either takes an empty table again or sits down
// with worker 1.
std::vector<std::string> seatingTrace(bool joinsWorkerOne)
{
    // The seating lines have no time, so the queue line after each gives the arrival: worker 1
    // walks from 0 to 10 and worker 2 from 0.5 to 11, both within the limits.
    std::vector<std::string> lines = {
        "--- Demonstration of SIMULATION module -- time 0.000000",
        "Delnik 001 odchazi z tovarny: 0.000000",
        "Delnik 001 jde do hospody 0: 0.000000",
        "Delnik 002 odchazi z tovarny: 0.500000",
        "Delnik 002 jde do hospody 0: 0.500000",
        "Delnik 001 si priseda v hospode 0 ke stolu 1, volno 4",
        "Stul 1 se radi do fronty: 10.000000",
        "Delnik 002 si priseda v hospode 0 ke stolu 2, volno 4",
        "Stul 2 se radi do fronty: 11.000000",
        "Stul 1 obslouzen: 15.000000",
        "Stul 2 obslouzen: 20.000000",
        "Stul 1 se napil: 35.000000",
        "Delnik 001 se napil: 35.000000",
        "Delnik 001 jde do hospody 1: 35.000000",
        "Stul 2 se napil: 40.000000",
        "Delnik 002 se napil: 40.000000",
        "Delnik 002 jde do hospody 1: 40.000000",
        "Delnik 001 si priseda v hospode 1 ke stolu 9, volno 4",
        "Stul 9 se radi do fronty: 45.000000",
    };
    // Worker 1 holds one of the four seats, hence 3 free. Sitting down there implies a shared
    // group, against what pub 0 showed. Table 9 is already queued, so no second queue line
    // follows.
    if (joinsWorkerOne) {
        lines.push_back("Delnik 002 si priseda v hospode 1 ke stolu 9, volno 3");
    } else {
        // Passing table 9 with its free seats implies different groups once more, which agrees
        // with pub 0.
        lines.push_back("Delnik 002 si priseda v hospode 1 ke stolu 10, volno 4");
        lines.push_back("Stul 10 se radi do fronty: 50.000000");
    }
    return lines;
}

TEST(RuleChecker, InfersGroupsFromSeatingsAndTheWaitersOrder)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int workers;
        bool keepsRules;
    };
    const Case cases[] = {
        {"one overtaking by the favoured group", overtakingTrace(false), 3, true},
        {"overtakings both ways between two groups", overtakingTrace(true), 3, false},
        {"a worker who passed a table takes an empty one again", seatingTrace(false), 2, true},
        {"a worker who passed a table sits down with its guest", seatingTrace(true), 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CheckOptions options;
        // With the default of 200, the workers that these short traces leave out would count as
        // missing departures.
        options.workers = c.workers;
        // The hand-made traces stop in the middle of a run, without the end line and the report.
        options.requireReport = false;
        auto violations = checkTrace(joinLines(c.lines), options);
        if (c.keepsRules) {
            EXPECT_TRUE(violations.empty()) << describeAll(violations);
        } else {
            // Only the contradiction between groups matters here, so violations of other rules
            // would not fail the case.
            EXPECT_TRUE(breaks(violations, "group")) << describeAll(violations);
        }
    }
}

TEST(RuleChecker, ReportsMalformedInputWithoutFailing)
{
    std::string golden = readGolden();
    // The binary text needs its explicit length, because its first byte is zero and would
    // otherwise end the string at once. Among the times, nan compares false with every limit and
    // 1e999 is too large for a double.
    const std::string inputs[] = {
        "",
        "\n\n\n",
        std::string("\0\xff\x01 binary\n", 12),
        golden.substr(0, golden.size() / 2),        // cut mid-run, mid-line
        "Delnik 999 odchazi z tovarny: 0.000000\n", // a worker that does not exist
        "Stul 65 obslouzen: 5.000000\nStul 0 se napil: 1.000000\n",
        "Delnik 001 odchazi z tovarny: nan\nDelnik 001 odchazi z tovarny: 1e999\n",
        golden + golden, // the run twice
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.substr(0, 40));
        // Any violation will do, as the point is that the checker returns and reports something.
        // Even the empty text must give one, since the default options ask for 200 departures and
        // a report.
        EXPECT_FALSE(checkTrace(input).empty());
    }
}

} // namespace
