/*
 * Checks the printed trace of a pubs run against the rules of the week and answers the violations
 * in order of line. checkTrace gives each trace a fresh Checker, whose run cuts the text into
 * lines, parses them into events and works out the times around each event and the same worker's
 * next one. It then replays the events through the states of workers, tables and waiters, so a
 * line is judged by what came before it. Group membership is gathered as constraints during the
 * replay and judged after it. The closing report is compared with text rebuilt from the replay.
 */
#include "trace_checker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <optional>

#include "int_indexed_vector.h"

namespace pubs_check {

namespace {

// Tables are numbered from 1 through all the pubs, pubs from 0. Pub 2 has tables 17 to 24, and the
// last table is 64.
constexpr int pubCount = 8;
constexpr int tablesPerPub = 8;
constexpr int tableCount = pubCount * tablesPerPub;
constexpr int seats = 4;
constexpr int maxBeers = 10;
// Times are minutes from the start of the run: 7 * 24 * 60 = 10080.
constexpr double weekEnd = 10080;
// The average is taken over this fixed number, not over CheckOptions::workers, so a trace checked
// with fewer workers is still divided by 200.
constexpr int averageDivisor = 200;
// Printed times have six decimals; a difference of two of them is off by less
// than this.
constexpr double slack = 1.5e-6;
// Marks an absent time. It lies below the start of the week at 0, so std::max prefers a real time
// to it; the waiter's due time relies on this while nothing has been served yet.
constexpr double noTime = -1;

const char* const bannerLine = "--- Demonstration of SIMULATION module -- time 0.000000";
const char* const headerLine = " 0  |  1  |  2  |  3  |  4  |  5  |  6  |  7  |  8  |  9  |  10";
const char* const separatorLine = "---------------------------------------------------------------";

// The forms of a trace line, each with its printed format. Sitting down is the one form without a
// time, which is why the checker keeps timeBefore_ and timeAfter_.
enum class Kind {
    leaves,   // Delnik %03d odchazi z tovarny: %f
    goes,     // Delnik %03d jde do hospody %d: %f
    sits,     // Delnik %03d si priseda v hospode %d ke stolu %d, volno %d
    noPlace,  // V hospode %d neni pro delnika %03d volne misto: %f
    home,     // Delnik %03d jde domu, ma %d vypitych piv: %f
    drinks,   // Delnik %03d se napil: %f
    queues,   // Stul %d se radi do fronty: %f
    served,   // Stul %d obslouzen: %f
    tableDrinks, // Stul %d se napil: %f
    end,      // End of simulation --- time: %f
};

// One parsed line; line counts from 1. Fields that the kind does not print keep their defaults, so
// look at kind before reading them. The defaults of worker, pub and table are meant for nobody:
// all three are outside the valid numbers.
struct Event {
    Kind kind;
    std::size_t line;
    int worker = 0;
    int pub = -1;
    int table = 0;
    int count = 0; // free seats or beers
    double time = noTime;
};

// Formats as snprintf does, both for messages and for the round trip in parse. The argument types
// must match the conversions exactly, because nothing converts them.
std::string format(const char* fmt, auto... values)
{
    char buffer[160];
    int length = std::snprintf(buffer, sizeof buffer, fmt, values...);
    if (length < 0)
        return {};
    // snprintf answers the length the whole text would have had, which may exceed the buffer: a
    // text of 300 characters gives 300 though 159 were stored. Without the limit the string would
    // be built from bytes past the buffer. In parse a shortened copy simply differs from the long
    // line.
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
}

// Parses one trace line. The scan finds the values; printing them again with
// the program's own format must give the line back byte for byte, which rules
// out any other spelling, padding or precision.
std::optional<Event> parse(const std::string& text, std::size_t line)
{
    const char* s = text.c_str();
    int a = 0, b = 0, c = 0, d = 0, used = 0;
    double t = 0;
    Event e{Kind::leaves, line};
    // The %n conversion stores the number of characters read but is not counted in sscanf's
    // result, and it is not reached when the scan stops early. Each attempt therefore sets used to
    // 0 first. Comparing with the size of the text refuses anything after the last value.
    auto full = [&] { return used == static_cast<int>(text.size()); };

    // The scan alone is lenient: "Delnik 7 odchazi z tovarny: 3" would give worker 7 and time 3.
    // Printed again it reads 007 and 3.000000, so the line is refused.
    if (used = 0; std::sscanf(s, "Delnik %d odchazi z tovarny: %lf%n", &a, &t, &used) == 2 && full()
        && format("Delnik %03d odchazi z tovarny: %f", a, t) == text) {
        e.kind = Kind::leaves, e.worker = a, e.time = t;
        return e;
    }
    if (used = 0; std::sscanf(s, "Delnik %d jde do hospody %d: %lf%n", &a, &b, &t, &used) == 3 && full()
        && format("Delnik %03d jde do hospody %d: %f", a, b, t) == text) {
        e.kind = Kind::goes, e.worker = a, e.pub = b, e.time = t;
        return e;
    }
    // No time is printed here, so e.time stays noTime.
    if (used = 0; std::sscanf(s, "Delnik %d si priseda v hospode %d ke stolu %d, volno %d%n", &a, &b, &c, &d, &used) == 4
        && full() && format("Delnik %03d si priseda v hospode %d ke stolu %d, volno %d", a, b, c, d) == text) {
        e.kind = Kind::sits, e.worker = a, e.pub = b, e.table = c, e.count = d;
        return e;
    }
    // This form names the pub before the worker, so b comes before a in both the scan and the
    // printing.
    if (used = 0; std::sscanf(s, "V hospode %d neni pro delnika %d volne misto: %lf%n", &b, &a, &t, &used) == 3 && full()
        && format("V hospode %d neni pro delnika %03d volne misto: %f", b, a, t) == text) {
        e.kind = Kind::noPlace, e.worker = a, e.pub = b, e.time = t;
        return e;
    }
    if (used = 0; std::sscanf(s, "Delnik %d jde domu, ma %d vypitych piv: %lf%n", &a, &d, &t, &used) == 3 && full()
        && format("Delnik %03d jde domu, ma %d vypitych piv: %f", a, d, t) == text) {
        e.kind = Kind::home, e.worker = a, e.count = d, e.time = t;
        return e;
    }
    if (used = 0; std::sscanf(s, "Delnik %d se napil: %lf%n", &a, &t, &used) == 2 && full()
        && format("Delnik %03d se napil: %f", a, t) == text) {
        e.kind = Kind::drinks, e.worker = a, e.time = t;
        return e;
    }
    if (used = 0; std::sscanf(s, "Stul %d se radi do fronty: %lf%n", &c, &t, &used) == 2 && full()
        && format("Stul %d se radi do fronty: %f", c, t) == text) {
        e.kind = Kind::queues, e.table = c, e.time = t;
        return e;
    }
    if (used = 0; std::sscanf(s, "Stul %d obslouzen: %lf%n", &c, &t, &used) == 2 && full()
        && format("Stul %d obslouzen: %f", c, t) == text) {
        e.kind = Kind::served, e.table = c, e.time = t;
        return e;
    }
    if (used = 0; std::sscanf(s, "Stul %d se napil: %lf%n", &c, &t, &used) == 2 && full()
        && format("Stul %d se napil: %f", c, t) == text) {
        e.kind = Kind::tableDrinks, e.table = c, e.time = t;
        return e;
    }
    if (used = 0; std::sscanf(s, "End of simulation --- time: %lf%n", &t, &used) == 1 && full()
        && format("End of simulation --- time: %f", t) == text) {
        e.kind = Kind::end, e.time = t;
        return e;
    }
    // No form fits. The caller reports the line and leaves it out of the replay.
    return std::nullopt;
}

// The kinds that carry a worker number. The range check, the search for a worker's next event and
// the dispatch in handle all depend on this answer, so a new worker line has to be listed here.
bool isWorkerEvent(Kind kind)
{
    return kind == Kind::leaves || kind == Kind::goes || kind == Kind::sits || kind == Kind::noPlace
        || kind == Kind::home || kind == Kind::drinks;
}

// Sitting down names a table too but counts as the worker's event; validEvent tests its table
// number separately.
bool isTableEvent(Kind kind)
{
    return kind == Kind::queues || kind == Kind::served || kind == Kind::tableDrinks;
}

// Groups are never printed. Each worker has one, and each pub has a favoured
// one; the checker keeps classes of those that must be equal and a list of
// pairs that must differ.
class Groups {
public:
    // At first each node is its own parent, a class of one.
    explicit Groups(int nodes)
        : parent_(static_cast<std::size_t>(nodes))
    {
        std::iota(parent_.begin(), parent_.end(), 0);
    }

    // Hangs the root of one class below the root of the other, so equality carries over: after
    // same(1, 2) and same(2, 3), nodes 1 and 3 are related.
    void same(int a, int b) { parent_[find(a)] = find(b); }
    // Only records the pair. A later line may still join the two classes, so the verdict has to
    // wait for check after the whole replay. The line kept is the one that showed the difference.
    void different(int a, int b, std::size_t line, std::string why)
    {
        differences_.push_back({a, b, line, std::move(why)});
    }
    bool related(int a, int b) { return find(a) == find(b); }

    template <typename Report> void check(Report report)
    {
        for (const auto& d : differences_) {
            if (related(d.a, d.b))
                report(d.line, "group", d.why + ", but other lines put them in one group");
        }
    }

private:
    // Follows parents to the root, the node that is its own parent. On the way it links nodes to
    // their grandparents to keep later searches short, so even a mere question such as related
    // changes parent_.
    int find(int x)
    {
        while (parent_[x] != x)
            x = parent_[x] = parent_[parent_[x]];
        return x;
    }

    struct Difference {
        int a, b;
        std::size_t line;
        std::string why;
    };
    sim::testing::IntIndexedVector<int> parent_;
    std::vector<Difference> differences_;
};

// A worker goes from notStarted to deciding, then to walking or home. Walking ends in seated, or
// in deciding again when the pub has no place, and leaving a table leads back to deciding. Nothing
// leads out of home.
struct WorkerState {
    enum class Phase { notStarted, deciding, walking, seated, home } phase = Phase::notStarted;
    double decisionTime = noTime;
    int pub = -1;
    double goTime = noTime;
    int table = 0;
    // Counted from the drink lines and compared with the number the worker's own home line claims.
    int beers = 0;
};

// The number of guests and freeSeats add up to 4 after each event, and a table without guests is
// idle.
struct TableState {
    // idle: no guests, passive; woken: its first guest has sat down and it
    // must queue at once; queued: waiting for the waiter; drinking: served;
    // requeue: drank and kept guests, so it queues again at once.
    enum class Phase { idle, woken, queued, drinking, requeue } phase = Phase::idle;
    // In order of arrival, the order in which their drink lines are expected. The first guest
    // stands for the whole table's group in the group constraints.
    std::vector<int> guests;
    int freeSeats = seats;
    double queueTime = noTime;
    std::size_t queueOrder = 0;
    double servedTime = noTime;
    double drankTime = noTime;
};

// One per pub. The trace shows no start of service, so a table stays in queued until its served
// line, even while the waiter is busy with it.
struct Waiter {
    std::vector<int> queued; // tables, in order of queueing
    double lastServed = noTime;
};

// Holds the state of one replay. The members are filled as run goes and not reset, so a Checker is
// good for a single trace.
class Checker {
public:
    explicit Checker(const CheckOptions& options)
        : options_(options)
        , groups_(options.workers + pubCount)
        , workers_(static_cast<std::size_t>(std::max(options.workers, 0)) + 1)
        , tables_(tableCount + 1)
        , waiters_(pubCount)
    {
    }

    std::vector<Violation> run(std::string_view trace);

private:
    void report(std::size_t line, std::string rule, std::string message)
    {
        violations_.push_back({line, std::move(rule), std::move(message)});
    }

    // The nodes of the workers come first, then one per pub for its favoured group. With 200
    // workers, worker 1 is node 0, worker 200 is node 199 and pub 3's favoured group is node 203.
    int workerNode(int worker) const { return worker - 1; }
    int favouredNode(int pub) const { return options_.workers + pub; }
    // Needs a table number of at least 1. Table 8 gives 7 / 8 = 0 and table 9 gives 8 / 8 = 1.
    static int pubOfTable(int table) { return (table - 1) / tablesPerPub; }

    bool validEvent(const Event& e);
    void handle(std::size_t index);
    void workerLeaves(const Event& e, WorkerState& w);
    void workerDecides(const Event& e, WorkerState& w);
    void workerSits(std::size_t index, const Event& e, WorkerState& w);
    void workerFindsNoPlace(const Event& e, WorkerState& w);
    void tableQueues(const Event& e, TableState& t);
    void tableServed(const Event& e, TableState& t);
    std::size_t tableDrinks(std::size_t index, const Event& e, TableState& t);
    void endOfWeek(const Event& e);
    void checkReport(const std::vector<std::string>& lines, std::size_t first);

    CheckOptions options_;
    Groups groups_;
    std::vector<WorkerState> workers_;
    std::vector<TableState> tables_;
    std::vector<Waiter> waiters_;
    std::vector<Event> events_;
    // For each event: the index of the same worker's next event, or none.
    std::vector<std::size_t> nextOfWorker_;
    // For each event: the times of the nearest timed events before and after.
    std::vector<double> timeBefore_, timeAfter_;
    std::size_t queueCounter_ = 0;
    // The highest worker number that has left the factory, which equals their count when they
    // leave in order.
    int started_ = 0;
    // Workers who went home, by the beers on their home line, 0 to 10.
    std::vector<int> histogram_ = std::vector<int>(maxBeers + 1, 0);
    // The time of the latest home line, from which the report's time of day is rebuilt; it stays 0
    // if nobody goes home.
    double lastDeparture_ = 0;
    std::vector<Violation> violations_;
};

// Tests the numbers that the replay later uses as indexes into workers_, tables_ and waiters_. An
// event refused here is reported once and not replayed, so the handlers need no range checks of
// their own.
bool Checker::validEvent(const Event& e)
{
    // sscanf reads "nan" and "inf" and printf writes them back, so the round trip in parse lets
    // them through. A NaN makes every < and > false and would slip past the limits on walks and
    // drinks.
    if (e.time != noTime && !std::isfinite(e.time)) {
        report(e.line, "format", "a time that is not a number");
        return false;
    }
    if (isWorkerEvent(e.kind) && (e.worker < 1 || e.worker > options_.workers)) {
        report(e.line, "format", format("worker %d does not exist", e.worker));
        return false;
    }
    if ((e.kind == Kind::goes || e.kind == Kind::sits || e.kind == Kind::noPlace) && (e.pub < 0 || e.pub >= pubCount)) {
        report(e.line, "format", format("pub %d does not exist", e.pub));
        return false;
    }
    if ((e.kind == Kind::sits || isTableEvent(e.kind)) && (e.table < 1 || e.table > tableCount)) {
        report(e.line, "format", format("table %d does not exist", e.table));
        return false;
    }
    return true;
}

std::vector<Violation> Checker::run(std::string_view trace)
{
    std::vector<std::string> lines;
    // A final line end starts no further line: "a\nb\n" gives two lines and an empty trace gives
    // none. When the last line end is absent, stop is the size of the trace and start goes past
    // it, which ends the loop.
    for (std::size_t start = 0; start < trace.size();) {
        std::size_t stop = trace.find('\n', start);
        if (stop == std::string_view::npos) {
            report(0, "format", "the output does not end with a line end");
            stop = trace.size();
        }
        std::string line(trace.substr(start, stop - start));
        // Accepts carriage return and line feed as a line end, which a trace read in binary mode
        // may contain.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = stop + 1;
    }

    if (lines.empty() || lines[0] != bannerLine)
        report(1, "format", "the first line is not the banner at time 0");

    std::size_t reportStart = lines.size();
    // The first line is the banner and is judged above. Parsing stops at the end line, because the
    // report after it is not trace; i + 1 is the line number as counted from 1.
    for (std::size_t i = lines.empty() ? 0 : 1; i < lines.size(); ++i) {
        auto event = parse(lines[i], i + 1);
        if (!event) {
            report(i + 1, "format", "not a line of the trace: \"" + lines[i] + "\"");
            continue;
        }
        if (!validEvent(*event))
            continue;
        events_.push_back(*event);
        if (event->kind == Kind::end) {
            reportStart = i + 1;
            break;
        }
    }

    // Walks backwards, so lastOf holds the nearest later event of each worker. For a worker with
    // events 3 and 8, event 3 gets 8 and event 8 gets events_.size(), meaning none. This must be
    // ready before the replay, since tableDrinks looks ahead with it.
    nextOfWorker_.assign(events_.size(), events_.size());
    std::vector<std::size_t> lastOf(workers_.size(), events_.size());
    for (std::size_t i = events_.size(); i-- > 0;) {
        if (!isWorkerEvent(events_[i].kind))
            continue;
        auto w = static_cast<std::size_t>(events_[i].worker);
        nextOfWorker_[i] = lastOf[w];
        lastOf[w] = i;
    }
    // Bounds for lines without a time. Between lines at 100 and 104 an untimed one gets 100 and
    // 104; at the edges of the trace 0 and 10080 stand in.
    timeBefore_.assign(events_.size(), 0);
    timeAfter_.assign(events_.size(), weekEnd);
    double latest = 0;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        timeBefore_[i] = latest;
        if (events_[i].time != noTime) {
            if (events_[i].time < latest)
                report(events_[i].line, "time", format("time %f is before the previous line's %f", events_[i].time, latest));
            // The maximum keeps one line that is too early from lowering the mark for the lines
            // after it.
            latest = std::max(latest, events_[i].time);
        }
    }
    double following = weekEnd;
    for (std::size_t i = events_.size(); i-- > 0;) {
        timeAfter_[i] = following;
        if (events_[i].time != noTime)
            following = events_[i].time;
    }

    bool ended = false;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const Event& e = events_[i];
        if (e.kind == Kind::end) {
            endOfWeek(e);
            ended = true;
            break;
        }
        if (e.kind == Kind::tableDrinks) {
            // The table's turn consumes the drink lines of its guests, and the loop continues
            // after the last one consumed.
            i = tableDrinks(i, e, tables_[static_cast<std::size_t>(e.table)]);
            continue;
        }
        handle(i);
    }

    // When no report is required, a trace may stop early, but lines that follow an end line are
    // still checked as a report.
    if (options_.requireReport) {
        if (!ended)
            report(lines.size(), "report", "the end line of the week is missing");
        else
            checkReport(lines, reportStart);
    } else if (reportStart < lines.size()) {
        checkReport(lines, reportStart);
    }

    // Has to follow the replay: a difference seen early may be contradicted by an equality learnt
    // from a much later line.
    groups_.check([this](std::size_t line, std::string rule, std::string message) {
        report(line, std::move(rule), std::move(message));
    });
    // Parsing, times, replay and groups each add violations in their own order. The stable sort
    // brings them into line order and keeps the order of finding within one line.
    std::stable_sort(violations_.begin(), violations_.end(),
                     [](const Violation& x, const Violation& y) { return x.line < y.line; });
    return violations_;
}

// Passes one event to the handler of its worker or table. Table drinks and the end of the week do
// not come here, as run takes them itself.
void Checker::handle(std::size_t index)
{
    const Event& e = events_[index];
    if (isWorkerEvent(e.kind)) {
        WorkerState& w = workers_[static_cast<std::size_t>(e.worker)];
        // Nothing can be checked for a worker who has not left the factory, so the line is
        // reported and changes no state.
        if (e.kind != Kind::leaves && w.phase == WorkerState::Phase::notStarted) {
            report(e.line, "worker", format("worker %03d has not left the factory yet", e.worker));
            return;
        }
        switch (e.kind) {
        case Kind::leaves:
            workerLeaves(e, w);
            break;
        case Kind::goes:
        case Kind::home:
            workerDecides(e, w);
            break;
        case Kind::sits:
            workerSits(index, e, w);
            break;
        case Kind::noPlace:
            workerFindsNoPlace(e, w);
            break;
        // Drink lines in their proper place are consumed by tableDrinks. One that arrives here is
        // a stray, and it does not add to the worker's beers.
        case Kind::drinks:
            report(e.line, "drink", format("worker %03d drinks outside its table's drinking", e.worker));
            break;
        default:
            break;
        }
        return;
    }
    TableState& t = tables_[static_cast<std::size_t>(e.table)];
    if (e.kind == Kind::queues)
        tableQueues(e, t);
    else if (e.kind == Kind::served)
        tableServed(e, t);
}

void Checker::workerLeaves(const Event& e, WorkerState& w)
{
    if (w.phase != WorkerState::Phase::notStarted) {
        report(e.line, "worker", format("worker %03d leaves the factory twice", e.worker));
        return;
    }
    // Workers must leave in the order 1, 2, 3 and so on. Taking the maximum below means that a
    // skipped number is reported once and not again for each later worker.
    if (e.worker != started_ + 1)
        report(e.line, "worker", format("worker %03d leaves the factory before worker %03d", e.worker, started_ + 1));
    started_ = std::max(started_, e.worker);
    // Worker 3 leaves at 2 * 0.5 = 1. Halves are exact both in six decimals and in a double, so no
    // slack is needed.
    if (e.time != (e.worker - 1) * 0.5)
        report(e.line, "worker", format("worker %03d leaves at %f, not at %f", e.worker, e.time, (e.worker - 1) * 0.5));
    w.phase = WorkerState::Phase::deciding;
    w.decisionTime = e.time;
}

void Checker::workerDecides(const Event& e, WorkerState& w)
{
    if (w.phase != WorkerState::Phase::deciding) {
        report(e.line, "worker", format("worker %03d moves on without deciding (it is walking or seated)", e.worker));
        return;
    }
    // A decision takes no time, so both lines print the same moment and parse to the same double.
    // Slack is for differences between separate times.
    if (e.time != w.decisionTime)
        report(e.line, "worker",
               format("worker %03d decides at %f, not at once (%f)", e.worker, e.time, w.decisionTime));
    if (e.kind == Kind::goes) {
        w.phase = WorkerState::Phase::walking;
        w.pub = e.pub;
        w.goTime = e.time;
        return;
    }
    if (e.count != w.beers)
        report(e.line, "beers", format("worker %03d goes home with %d beers but drank %d", e.worker, e.count, w.beers));
    w.phase = WorkerState::Phase::home;
    // A count outside the histogram is reported and not entered, since it would index beyond the
    // eleven entries.
    if (e.count >= 0 && e.count <= maxBeers)
        histogram_[static_cast<std::size_t>(e.count)] += 1;
    else
        report(e.line, "beers", format("%d beers is outside 0 to 10", e.count));
    lastDeparture_ = e.time;
}

// Checks the walk and the choice of table, then seats the worker. The state of the table must be
// read before the worker is added, because the rules concern what the worker found on arrival.
void Checker::workerSits(std::size_t index, const Event& e, WorkerState& w)
{
    if (w.phase != WorkerState::Phase::walking) {
        report(e.line, "worker", format("worker %03d sits down without walking to a pub", e.worker));
        return;
    }
    if (e.pub != w.pub)
        report(e.line, "seat", format("worker %03d walked to pub %d but sits in pub %d", e.worker, w.pub, e.pub));
    // Here and at a full table the worker is not seated and stays walking, so the table's guests
    // and free seats remain consistent.
    if (pubOfTable(e.table) != e.pub) {
        report(e.line, "seat", format("table %d is not in pub %d", e.table, e.pub));
        return;
    }
    // The seating line has no time: it lies between the neighbouring times.
    if (w.goTime + 10 > timeAfter_[index] + slack || w.goTime + 30 < timeBefore_[index] - slack)
        report(e.line, "walk",
               format("worker %03d arrives between %f and %f, not 10 to 30 minutes after %f", e.worker,
                      timeBefore_[index], timeAfter_[index], w.goTime));

    TableState& t = tables_[static_cast<std::size_t>(e.table)];
    if (e.count != t.freeSeats)
        report(e.line, "seat", format("table %d has %d free seats, not %d", e.table, t.freeSeats, e.count));
    if (t.freeSeats < 1) {
        report(e.line, "seat", format("table %d is full", e.table));
        return;
    }

    // Example in pub 0: a worker who sits at empty table 3 must have found guests at tables 1 and
    // 2, and differs in group from each of tables 1 to 8 that has guests and a free seat. One who
    // joins guests at table 3 differs only from such tables among 1 and 2.
    int me = workerNode(e.worker);
    int first = e.pub * tablesPerPub + 1;
    for (int n = first; n < first + tablesPerPub; ++n) {
        const TableState& other = tables_[static_cast<std::size_t>(n)];
        bool earlier = n < e.table;
        if (t.guests.empty() && earlier && other.guests.empty())
            report(e.line, "seat", format("worker %03d takes empty table %d, but table %d is empty too", e.worker,
                                          e.table, n));
        // A table of its own group with a free seat comes first; passing one
        // means that its guests are of another group.
        bool passed = n != e.table && (t.guests.empty() || earlier);
        if (passed && !other.guests.empty() && other.freeSeats > 0)
            groups_.different(me, workerNode(other.guests.front()), e.line,
                              format("worker %03d passes table %d with a free seat", e.worker, n));
    }
    // Joining a table that has guests shows the same group; an empty table tells nothing about it.
    if (!t.guests.empty())
        groups_.same(me, workerNode(t.guests.front()));

    // The first guest wakes an idle table, and tableQueues then expects it to queue. Later guests
    // leave the phase alone.
    if (t.guests.empty()) {
        if (t.phase != TableState::Phase::idle)
            report(e.line, "table", format("table %d is empty but not idle", e.table));
        t.phase = TableState::Phase::woken;
    }
    t.guests.push_back(e.worker);
    t.freeSeats -= 1;
    w.phase = WorkerState::Phase::seated;
    w.table = e.table;
}

// Having no place means that each table is taken, and that the ones with a free seat belong to
// other groups. Full tables say nothing about the worker's group.
void Checker::workerFindsNoPlace(const Event& e, WorkerState& w)
{
    if (w.phase != WorkerState::Phase::walking) {
        report(e.line, "worker", format("worker %03d finds no place without walking to a pub", e.worker));
        return;
    }
    if (e.pub != w.pub)
        report(e.line, "seat", format("worker %03d walked to pub %d but looks in pub %d", e.worker, w.pub, e.pub));
    double walk = e.time - w.goTime;
    if (walk < 10 - slack || walk > 30 + slack)
        report(e.line, "walk", format("worker %03d walked %f minutes", e.worker, walk));
    int first = e.pub * tablesPerPub + 1;
    for (int n = first; n < first + tablesPerPub; ++n) {
        const TableState& other = tables_[static_cast<std::size_t>(n)];
        if (other.guests.empty())
            report(e.line, "seat", format("worker %03d finds no place, but table %d is empty", e.worker, n));
        else if (other.freeSeats > 0)
            groups_.different(workerNode(e.worker), workerNode(other.guests.front()), e.line,
                              format("worker %03d finds no place beside table %d's free seat", e.worker, n));
    }
    // The worker must choose again at this very moment; workerDecides compares its next line with
    // this time.
    w.phase = WorkerState::Phase::deciding;
    w.decisionTime = e.time;
}

// A table may queue for two reasons, a first guest or a finished drink with guests staying. In any
// other phase the line is reported and the table does not enter the waiter's queue.
void Checker::tableQueues(const Event& e, TableState& t)
{
    if (t.phase == TableState::Phase::woken) {
        // The table queues as soon as its first guest has sat down, so this is
        // that guest's arrival.
        const WorkerState& first = workers_[static_cast<std::size_t>(t.guests.front())];
        double walk = e.time - first.goTime;
        if (walk < 10 - slack || walk > 30 + slack)
            report(e.line, "walk", format("worker %03d walked %f minutes to table %d", t.guests.front(), walk, e.table));
    } else if (t.phase == TableState::Phase::requeue) {
        if (e.time != t.drankTime)
            report(e.line, "table", format("table %d queues at %f, not at once after drinking", e.table, e.time));
    } else {
        report(e.line, "table", format("table %d queues without new guests or a drink", e.table));
        return;
    }
    t.phase = TableState::Phase::queued;
    t.queueTime = e.time;
    t.queueOrder = ++queueCounter_;
    waiters_[static_cast<std::size_t>(pubOfTable(e.table))].queued.push_back(e.table);
}

// The line marks the end of a service of 5 minutes, so the start is worked out backwards and
// compared with the moment the waiter became free or got work.
void Checker::tableServed(const Event& e, TableState& t)
{
    int pub = pubOfTable(e.table);
    Waiter& waiter = waiters_[static_cast<std::size_t>(pub)];
    auto place = std::find(waiter.queued.begin(), waiter.queued.end(), e.table);
    if (t.phase != TableState::Phase::queued || place == waiter.queued.end()) {
        report(e.line, "service", format("table %d is served without queueing", e.table));
        return;
    }
    double start = e.time - 5;
    // The waiter works without a break while a table waits: it starts as soon
    // as it has finished the last table, or, when idle, when a table queues.
    double earliestQueued = noTime;
    for (int n : waiter.queued) {
        double q = tables_[static_cast<std::size_t>(n)].queueTime;
        earliestQueued = earliestQueued == noTime ? q : std::min(earliestQueued, q);
    }
    // With tables queued at 100 and 102, the first is served at 105 and the second is due from
    // max(105, 102) = 105, so at 110. If the next queues at 120, the idle waiter starts then and
    // serves it at 125.
    double due = std::max(waiter.lastServed, earliestQueued);
    if (std::abs(start - due) > slack)
        report(e.line, "service",
               format("table %d is served at %f; the waiter of pub %d is due to finish a table at %f", e.table, e.time,
                      pub, due + 5));
    // The due time looks at the whole queue, so it cannot catch a table that queued too late for
    // its own service. With tables queued at 100 and 102, serving the second at 105 starts on time
    // at 100, yet before that table had queued.
    if (start < t.queueTime - slack)
        report(e.line, "service", format("table %d is served %f minutes after queueing", e.table, e.time - t.queueTime));

    // Tables that queued earlier and still wait were overtaken: this one is of
    // the favoured group and they are not.
    for (auto it = waiter.queued.begin(); it != place; ++it) {
        // Queued tables have guests, so front() is valid: guests are removed only at the end of a
        // drink, after the table has left the queue.
        const TableState& earlier = tables_[static_cast<std::size_t>(*it)];
        groups_.same(workerNode(t.guests.front()), favouredNode(pub));
        groups_.different(workerNode(earlier.guests.front()), favouredNode(pub), e.line,
                          format("table %d is served before table %d, which queued earlier in pub %d", e.table, *it, pub));
    }
    waiter.queued.erase(place);
    waiter.lastServed = e.time;
    t.phase = TableState::Phase::drinking;
    t.servedTime = e.time;
}

// A table's drink is one turn of the table: its line, a drink line of every
// guest in order of arrival, then at once its queueing again if anybody stays.
// Answers the index of the last event of the turn that it consumed.
std::size_t Checker::tableDrinks(std::size_t index, const Event& e, TableState& t)
{
    // Only this line is consumed, so the drink lines after it reach handle and are reported as
    // strays.
    if (t.phase != TableState::Phase::drinking) {
        report(e.line, "drink", format("table %d drinks without being served", e.table));
        return index;
    }
    double period = e.time - t.servedTime;
    if (period < 20 - slack || period > 30 + slack)
        report(e.line, "drink", format("table %d drinks %f minutes after being served", e.table, period));

    std::size_t i = index;
    std::vector<std::size_t> drinkEvents;
    // The next event is consumed only if it fits the guest. With guests 4, 9 and 2 and drink lines
    // for 4 and 2, guest 9 is reported and guest 2 still matches.
    for (int guest : t.guests) {
        const Event* next = i + 1 < events_.size() ? &events_[i + 1] : nullptr;
        if (next == nullptr || next->kind != Kind::drinks || next->worker != guest || next->time != e.time) {
            report(e.line, "drink", format("guest %03d of table %d does not drink with it, in its place", guest, e.table));
            continue;
        }
        ++i;
        drinkEvents.push_back(i);
        WorkerState& w = workers_[static_cast<std::size_t>(guest)];
        w.beers += 1;
        if (w.beers > maxBeers)
            report(next->line, "beers", format("worker %03d drinks beer %d", guest, w.beers));
    }
    if (i + 1 < events_.size() && events_[i + 1].kind == Kind::drinks && events_[i + 1].time == e.time)
        report(events_[i + 1].line, "drink",
               format("worker %03d drinks with table %d but is not its guest", events_[i + 1].worker, e.table));

    // Who left: a guest whose next line is a decision rather than its next
    // drink at this table. Leavers decide at once.
    std::vector<int> stayers;
    for (std::size_t k : drinkEvents) {
        int guest = events_[k].worker;
        WorkerState& w = workers_[static_cast<std::size_t>(guest)];
        // With no later event the guest counts as staying: the trace ended before its next line.
        // Whether a leaver's decision comes at once is checked when that line is replayed, against
        // the decisionTime set here.
        std::size_t next = nextOfWorker_[k];
        bool leaves = next < events_.size() && (events_[next].kind == Kind::goes || events_[next].kind == Kind::home);
        if (leaves) {
            t.freeSeats += 1;
            w.phase = WorkerState::Phase::deciding;
            w.decisionTime = e.time;
        } else {
            stayers.push_back(guest);
            // Beer 10 is the last, so a guest who has reached it must leave the table.
            if (w.beers >= maxBeers)
                report(events_[k].line, "beers", format("worker %03d stays at the table with %d beers", guest, w.beers));
        }
    }
    // Guests that did not drink (already reported) stay seated.
    for (int guest : t.guests) {
        bool drank = std::any_of(drinkEvents.begin(), drinkEvents.end(),
                                 [&](std::size_t k) { return events_[k].worker == guest; });
        if (!drank)
            stayers.push_back(guest);
    }
    t.guests = stayers;
    t.drankTime = e.time;
    if (t.guests.empty()) {
        t.phase = TableState::Phase::idle;
    } else {
        t.phase = TableState::Phase::requeue;
        // Queueing belongs to the same turn, so the line must follow directly, before the lines of
        // the guests who left.
        const Event* next = i + 1 < events_.size() ? &events_[i + 1] : nullptr;
        if (next == nullptr || next->kind != Kind::queues || next->table != e.table)
            report(e.line, "table", format("table %d keeps guests but does not queue again at once", e.table));
    }
    return i;
}

// Finds what the trace left out. Up to here only printed lines were judged; now the phases left
// behind show actions that should have happened before 10080.
void Checker::endOfWeek(const Event& e)
{
    if (e.time != weekEnd)
        report(e.line, "report", format("the week ends at %f, not at %f", e.time, weekEnd));
    if (started_ != options_.workers)
        report(e.line, "worker", format("%d workers left the factory, not %d", started_, options_.workers));

    // Whatever was due before the end must have happened.
    for (std::size_t n = 1; n < workers_.size(); ++n) {
        const WorkerState& w = workers_[n];
        if (w.phase == WorkerState::Phase::deciding)
            report(e.line, "worker", format("worker %03d never decided after %f", static_cast<int>(n), w.decisionTime));
        // The longest walk decides: one begun at 10049 must have ended by 10079, while one begun
        // at 10055 may still be under way.
        if (w.phase == WorkerState::Phase::walking && w.goTime + 30 < weekEnd - slack)
            report(e.line, "walk", format("worker %03d never arrived after leaving at %f", static_cast<int>(n), w.goTime));
    }
    for (int n = 1; n <= tableCount; ++n) {
        const TableState& t = tables_[static_cast<std::size_t>(n)];
        if (t.phase == TableState::Phase::woken || t.phase == TableState::Phase::requeue)
            report(e.line, "table", format("table %d never queued", n));
        if (t.phase == TableState::Phase::drinking && t.servedTime + 30 < weekEnd - slack)
            report(e.line, "drink", format("table %d never finished drinking after %f", n, t.servedTime));
    }
    for (int pub = 0; pub < pubCount; ++pub) {
        const Waiter& waiter = waiters_[static_cast<std::size_t>(pub)];
        if (waiter.queued.empty())
            continue;
        // If the waiter last finished at 10070 and a table has waited since 10060, the next was
        // due at 10075 and is missing. Had it finished at 10076, the next would be due at 10081,
        // after the end.
        double earliestQueued = weekEnd;
        for (int n : waiter.queued)
            earliestQueued = std::min(earliestQueued, tables_[static_cast<std::size_t>(n)].queueTime);
        double due = std::max(waiter.lastServed, earliestQueued) + 5;
        if (due < weekEnd - slack)
            report(e.line, "service", format("the waiter of pub %d never finished the table due at %f", pub, due));
    }
}

// The time of day of t minutes after 17:00, from the whole minutes: the hour
// 17 + minutes / 60 (not reduced to a day) and the minutes left.
std::string timeOfDayLine(double t)
{
    // 125.7 minutes give 125, so 17 + 2 hours and 5 minutes: "Cas: 19:05". At 1500 minutes the
    // hour is 17 + 25 = 42.
    long minutes = static_cast<long>(std::floor(t));
    return format("Cas: %ld:%02ld", 17 + minutes / 60, minutes % 60);
}

// Rebuilds the report from the replayed home lines and compares it as text, so spacing and
// rounding count too. The index first is that of the line after the end line.
void Checker::checkReport(const std::vector<std::string>& lines, std::size_t first)
{
    int total = 0;
    // With 50 workers at 2 beers and 150 at 3, the total is 100 + 450 = 550, printed as 550 / 200
    // = 2.750.
    for (int k = 0; k <= maxBeers; ++k)
        total += k * histogram_[static_cast<std::size_t>(k)];
    const auto& c = histogram_;
    std::vector<std::string> expected = {
        "",
        "",
        "Histogram:",
        headerLine,
        separatorLine,
        format("%3d | %3d | %3d | %3d | %3d | %3d | %3d | %3d | %3d | %3d | %3d", c[0], c[1], c[2], c[3], c[4], c[5],
               c[6], c[7], c[8], c[9], c[10]),
        "",
        format("Prumerne piv na delnika: %.3f", static_cast<double>(total) / averageDivisor),
    };
    for (std::size_t k = 0; k < expected.size(); ++k) {
        std::size_t at = first + k;
        if (at >= lines.size()) {
            report(lines.size(), "report", "the report ends early");
            return;
        }
        if (lines[at] != expected[k])
            report(at + 1, "report", "\"" + lines[at] + "\" where the trace gives \"" + expected[k] + "\"");
    }
    std::size_t at = first + expected.size();
    if (at >= lines.size()) {
        report(lines.size(), "report", "the time of day is missing");
        return;
    }
    // The last departure is known to six decimals only; a time within that
    // rounding of a whole minute may show either minute.
    std::vector<std::string> allowed = {timeOfDayLine(lastDeparture_), timeOfDayLine(lastDeparture_ - 5e-7),
                                        timeOfDayLine(lastDeparture_ + 5e-7)};
    // A departure printed as 60.000000 may really have been 59.9999996, so both 18:00 and 17:59
    // are accepted. The message names the minute of the printed time.
    if (std::find(allowed.begin(), allowed.end(), lines[at]) == allowed.end())
        report(at + 1, "report", "\"" + lines[at] + "\" where the trace gives \"" + allowed.front() + "\"");
    if (at + 1 < lines.size())
        report(at + 2, "report", "lines after the report");
}

} // namespace

std::vector<Violation> checkTrace(std::string_view trace, const CheckOptions& options)
{
    if (options.workers < 1 || options.workers > 999)
        return {{0, "options", "the number of workers must be 1 to 999"}};
    return Checker(options).run(trace);
}

std::string describe(const Violation& violation)
{
    return "line " + std::to_string(violation.line) + " [" + violation.rule + "] " + violation.message;
}

} // namespace pubs_check
