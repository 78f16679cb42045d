#pragma once

// A rule checker for the output of the pubs demonstration. It reads a whole
// run (banner, trace and report) and checks it against the model's rules, as
// far as a trace shows them:
//
//  - every line has one of the model's formats exactly, and time never goes
//    back;
//  - worker n leaves the factory once, at (n - 1) / 2, and then follows the
//    order decide, walk, sit (or find no place), drink, decide again;
//    decisions take no time;
//  - walks take 10 to 30 minutes, services 5, drinking periods 20 to 30;
//  - a worker sits at a table of the pub it walked to, with the seat count
//    printed being the table's free seats (4 guests at most), at the first
//    empty table when it takes an empty one; the groups that the seatings
//    and the waiters' choices imply never contradict each other (a worker
//    who sits with others shares their group, one who passes a table with a
//    free seat, or finds no place, is of another group than its guests, a
//    table served before an earlier one is of the favoured group and the
//    earlier one is not);
//  - each waiter serves one table at a time, never idles while a table waits,
//    and a table drinks with exactly its guests, in order of arrival;
//  - a guest who leaves decides at once; nobody drinks more than 10 beers and
//    a guest at 10 goes home; the beers reported going home are those drunk;
//  - nothing that was due before the end of the week is missing;
//  - the report is the one that the trace implies: histogram, average over
//    200 workers and the time of day of the last departure.
//
// Groups and favoured groups are not printed, so the checker infers them;
// what it cannot infer (a single pass's draws) it does not judge.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pubs_check {

struct Violation {
    std::size_t line; // from 1; 0 for the trace as a whole
    std::string rule; // a short tag: "format", "time", "walk", "seat", ...
    std::string message;
};

struct CheckOptions {
    // The number of workers that must leave the factory. Also the divisor of
    // the average, which the program fixes at 200.
    int workers = 200;
    // Whether the trace must end with the end line and the report.
    bool requireReport = true;
};

std::vector<Violation> checkTrace(std::string_view trace, const CheckOptions& options = {});

std::string describe(const Violation& violation);

} // namespace pubs_check
