/*
 * Thins the values it is given into points and writes these as CSV or JSON lines. A starting value
 * from attach() or reset(), a reported value and a change of the watched quantity all pass through
 * add(), which appends a point or overwrites the last one. The member writers hand a one-element
 * list to the free functions, whose path forms run the stream forms on a newly opened file.
 */
#include <simulation/sequencing_set.h>
#include <simulation/time_series.h>

#include "csv.h"
#include "text_format.h"

#include <fstream>
#include <ostream>

namespace sim {

namespace {

void csvRecords(std::ostream& out, const TimeSeries& series)
{
    const std::string name = detail::csvField(series.name());
    for (const TimeSeries::Point& p : series.points())
        out << name << ',' << detail::numberText(p.time) << ',' << detail::numberText(p.value) << '\n';
}

void jsonRecords(std::ostream& out, const TimeSeries& series)
{
    const std::string name = detail::jsonString(series.name());
    for (const TimeSeries::Point& p : series.points())
        out << "{\"series\":" << name << ",\"time\":" << detail::jsonNumber(p.time) << ",\"value\":" << detail::jsonNumber(p.value)
            << "}\n";
}

bool finish(std::ostream& out)
{
    // A buffered write may fail only when it is flushed, so the state is read afterwards.
    out.flush();
    return out.good();
}

// Writes through `write` into a file made (or emptied) for it; true only when
// the file was opened, every byte went out and it closed without an error.
template <class Write>
bool toFile(const std::string& path, Write write)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    // The answer of the writer is not needed: a failed write leaves its mark on the stream, and
    // close() adds to that mark without clearing it, so one test at the end covers both.
    write(file);
    file.close();
    return !file.fail();
}

} // namespace

TimeSeries::TimeSeries(std::string name, Thinning thinning)
    : Watcher(Quiet{})
    , name_(std::move(name))
    , thinning_(thinning)
{
    // add() takes a remainder by this number, so it must not be zero.
    if (thinning_.everyKth == 0)
        thinning_.everyKth = 1;
}

void TimeSeries::attach(Watched& quantity)
{
    if (watched() == &quantity)
        return;
    watch(quantity);
    add(time(), quantity.value());
}

void TimeSeries::record(double value)
{
    add(time(), value);
}

void TimeSeries::reset()
{
    points_.clear();
    lastIsProvisional_ = false;
    // Back at zero, the next change counts as a first one and is kept for good.
    counted_ = 0;
    changes_ = 0;
    if (const Watched* quantity = watched())
        add(time(), quantity->value());
}

// The newest change is stored even when thinning would drop it, but then provisionally. With
// everyKth 3 and changes at times 1 to 5, 1 is kept, 2 is appended provisionally, 3 overwrites 2,
// 4 overwrites 3 and is kept, and 5 is appended provisionally: the points are 1, 4 and 5.
void TimeSeries::add(double time, double value)
{
    ++changes_;
    // A later change at the same moment takes the place of the point
    // before it, which keeps whatever standing that point had.
    if (thinning_.lastAtEachTime && !points_.empty() && points_.back().time == time) {
        points_.back().value = value;
        return;
    }
    const bool kept = counted_ % thinning_.everyKth == 0;
    ++counted_;
    if (lastIsProvisional_)
        points_.back() = {time, value};
    else
        points_.push_back({time, value});
    lastIsProvisional_ = !kept;
}

bool TimeSeries::writeCsv(std::ostream& out) const
{
    return writeSeriesCsv(out, {this});
}

bool TimeSeries::writeCsv(const std::string& path) const
{
    return writeSeriesCsv(path, {this});
}

bool TimeSeries::writeJsonLines(std::ostream& out) const
{
    return writeSeriesJsonLines(out, {this});
}

bool TimeSeries::writeJsonLines(const std::string& path) const
{
    return writeSeriesJsonLines(path, {this});
}

bool writeSeriesCsv(std::ostream& out, const std::vector<const TimeSeries*>& series)
{
    out << "series,time,value\n";
    for (const TimeSeries* s : series)
        if (s != nullptr)
            csvRecords(out, *s);
    return finish(out);
}

bool writeSeriesCsv(const std::string& path, const std::vector<const TimeSeries*>& series)
{
    return toFile(path, [&](std::ostream& out) { writeSeriesCsv(out, series); });
}

bool writeSeriesJsonLines(std::ostream& out, const std::vector<const TimeSeries*>& series)
{
    for (const TimeSeries* s : series)
        if (s != nullptr)
            jsonRecords(out, *s);
    return finish(out);
}

bool writeSeriesJsonLines(const std::string& path, const std::vector<const TimeSeries*>& series)
{
    return toFile(path, [&](std::ostream& out) { writeSeriesJsonLines(out, series); });
}

} // namespace sim
