#pragma once

#include <simulation/config.h>

#include <simulation/watched.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace sim {

// Which changes a time series keeps. The first point and the last are
// always kept, whatever else is thinned away, so that a thinned series still
// starts and ends where the quantity did.
struct Thinning {
    // Of several changes at one moment of simulated time, only the last is
    // kept: the value the quantity had when time moved on.
    bool lastAtEachTime = false;
    // Keeps the first change and every k-th one after it (1: every change;
    // 0 counts as 1). With lastAtEachTime, the changes counted are the ones
    // left after it.
    std::uint64_t everyKth = 1;
};

// A record of a quantity over simulated time: points of (time, value), in
// the order of the changes. It follows a watched quantity of a model object
// (attach: `queue.attach(counter.watchQueueLength())`) or takes the values
// the model reports (record), or both; it writes its points as CSV or as
// JSON lines.
//
// A series is used only by the running process of the run it records, like
// the objects it watches; it needs no lock. Times are read from sim::time(),
// so a series records one run: reset() it before it records another.
class TimeSeries final : public Watcher {
public:
    struct Point {
        double time;
        double value;
        friend bool operator==(const Point&, const Point&) = default;
    };

    // `name` names the series in what it writes.
    explicit TimeSeries(std::string name = "value", Thinning thinning = {});

    // Follows the quantity from now on, after leaving any other one, and
    // records its present value now (so the series starts where the
    // quantity is, not at its next change). Attaching to the quantity it
    // follows already changes nothing.
    void attach(Watched& quantity);
    // Stops following; the points stay. A quantity whose object goes away
    // leaves the series detached in the same way.
    void detach() { unwatch(); }
    bool attached() const { return watched() != nullptr; }

    // A value that the model reports, at the present simulated time; it is
    // thinned as a change of an attached quantity would be. Any double is
    // recorded as it is, not-a-number and infinities included.
    void record(double value);

    // Forgets every point (after a warm-up, or before another run); an
    // attached series starts again from its quantity's present value.
    void reset();

    const std::string& name() const { return name_; }
    const Thinning& thinning() const { return thinning_; }
    // The points kept, the latest change always among them.
    const std::vector<Point>& points() const { return points_; }
    // The changes seen since construction or reset(), kept or not.
    std::uint64_t changes() const { return changes_; }

    // Writes the points as CSV (RFC 4180: a header "series,time,value",
    // then one record per point, fields quoted where they must be, each
    // record ended by a line feed) or as JSON lines (one object per point:
    // `{"series":"<name>","time":<t>,"value":<v>}`). Numbers are written in
    // the fewest digits that read back as the same double, whatever the
    // locale; a value that is not finite is written nan, inf or -inf in CSV
    // and null in JSON, which has no such numbers. The stream forms answer
    // whether the stream is still good after the writing and a flush; the
    // file forms make or replace the file and answer whether every byte was
    // written and the file closed without an error. Neither ever answers
    // true for a write that failed.
    bool writeCsv(std::ostream& out) const;
    bool writeCsv(const std::string& path) const;
    bool writeJsonLines(std::ostream& out) const;
    bool writeJsonLines(const std::string& path) const;

private:
    void valueChanged(double time, double value) override { add(time, value); }
    void add(double time, double value);

    std::string name_;
    Thinning thinning_;
    std::vector<Point> points_;
    // Whether the last point is kept only as the latest change, so that the
    // next change replaces it.
    bool lastIsProvisional_ = false;
    // The changes counted for everyKth: those not folded into the point
    // before them by lastAtEachTime.
    std::uint64_t counted_ = 0;
    std::uint64_t changes_ = 0;
};

// Several series in one text, one after the other, in the formats above (one
// header for all in CSV). The same answers; a null entry is skipped.
bool writeSeriesCsv(std::ostream& out, const std::vector<const TimeSeries*>& series);
bool writeSeriesCsv(const std::string& path, const std::vector<const TimeSeries*>& series);
bool writeSeriesJsonLines(std::ostream& out, const std::vector<const TimeSeries*>& series);
bool writeSeriesJsonLines(const std::string& path, const std::vector<const TimeSeries*>& series);

} // namespace sim
