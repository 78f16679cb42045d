#pragma once

#include <simulation/config.h>

#include <simulation/trace.h>

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <string>

namespace sim {

enum class TraceFormat {
    // RFC 4180: the header
    //   time,process,operation,target,value,object,kind,reference,prior
    // then one record per operation, fields quoted where they must be, each
    // record ended by a line feed.
    csv,
    // One JSON object per line with the same keys, each always present.
    jsonLines,
};

// A trace sink that writes each record as it comes (setTrace):
//   time       the simulated time;
//   process    the name of the process that acted; empty (JSON null) when
//              the thread that made the main block acted;
//   operation  activate, reactivate, hold, passivate, wait, cancel,
//              interrupt, grant, end or stop (TraceOperation);
//   target     the name of the process it concerns;
//   value      the new notice's time (activate, reactivate), the duration
//              (hold), the limit (wait), the cause (interrupt) or the units
//              (grant); empty (null) when there is none, as for an
//              activation that made the process passive;
//   object     the list or resource (wait, grant);
//   kind, reference, prior
//              for activate and reactivate: direct, at, delay, before or
//              after; the process beside whose notice the new one went
//              (before, after); true or false.
// A field that does not apply is empty in CSV and null in JSON. Numbers are
// written in the fewest digits that read back as the same double, whatever
// the locale; an infinite one (a wait with no limit) is inf in CSV and null
// in JSON, which has no such numbers. Names are read as each record is
// written; CSV carries their bytes as they are, and JSON, whose text is
// UTF-8, has each byte that is not part of well-formed UTF-8 replaced by
// U+FFFD (as the result tables do).
//
// A trace that cannot be written is never taken for one that was: when the
// file cannot be made, or a write fails (a full disk, a closed pipe), the
// first record that finds it ends the program with a message on standard
// error naming the trace and the reason, and exit status 70, since the run
// would otherwise go on for a trace that is lost. Before the run, failed()
// tells whether the file could be made.
class TraceWriter final : public TraceSink {
public:
    // Writes to `out`, which must outlive the writer; `name` names the trace
    // in messages.
    explicit TraceWriter(std::ostream& out, TraceFormat format = TraceFormat::csv, std::string name = "the trace");
    // Makes (or replaces) the file at `path` and writes to it.
    explicit TraceWriter(const std::string& path, TraceFormat format = TraceFormat::csv);
    // A writer not closed yet closes as close() does; when that fails, ends
    // the program with the message above and exit status 70, since nobody
    // would be told that the trace was lost.
    ~TraceWriter() override;

    void record(const TraceRecord& record) override;

    // Writes out what is buffered and closes the file (a stream given is
    // flushed, not closed), and switches the writer off in the run it traces.
    // Answers whether every record reached the file or stream. Records that
    // come later change nothing; a second call answers the same.
    bool close();

    // Whether the file could not be made, or a write or the close failed.
    bool failed() const { return failed_; }
    // What failed, or empty.
    const std::string& error() const { return error_; }
    // The records written.
    std::uint64_t records() const { return records_; }
    TraceFormat format() const { return format_; }

private:
    void writeHeader();
    void fail(const std::string& what);

    std::ofstream file_;
    std::ostream* out_;
    TraceFormat format_;
    std::string name_;
    std::string line_;
    std::uint64_t records_ = 0;
    bool failed_ = false;
    bool closed_ = false;
    bool verdict_ = true;
    std::string error_;
};

} // namespace sim
