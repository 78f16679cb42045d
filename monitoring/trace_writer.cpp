/*
 * Turns each trace record into one line of CSV or JSON and writes it to a stream it was given or
 * to a file of its own. A failure while opening or writing the header is only remembered, through
 * fail(), and the next record() ends the program with it; a failed write in record() does so at
 * once. close() settles the verdict, after which record() does nothing and the destructor has
 * nothing left to report.
 */
#include <simulation/process.h>
#include <simulation/trace_writer.h>

#include "csv.h"
#include "fatal_error.h"
#include "text_format.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ostream>

namespace sim {

namespace {

std::string nameOf(const Process* process)
{
    return process != nullptr ? process->getName() : std::string();
}

bool isActivation(TraceOperation operation)
{
    return operation == TraceOperation::activate || operation == TraceOperation::reactivate;
}

// A value that is not a number is none: an empty field.
std::string csvNumber(double value)
{
    return std::isnan(value) ? std::string() : detail::numberText(value);
}

std::string jsonName(const Process* process)
{
    return process != nullptr ? detail::jsonString(process->getName()) : std::string("null");
}

std::string systemReason()
{
    // Copied first, before another library call can change it.
    const int code = errno;
    return code != 0 ? std::string(std::strerror(code)) : std::string("the system gave no reason");
}

} // namespace

TraceWriter::TraceWriter(std::ostream& out, TraceFormat format, std::string name)
    : out_(&out)
    , format_(format)
    , name_(std::move(name))
{
    writeHeader();
}

TraceWriter::TraceWriter(const std::string& path, TraceFormat format)
    : out_(&file_)
    , format_(format)
    , name_("the trace file " + path)
{
    // A call that succeeds need not clear errno, so an older error could otherwise be given as the
    // reason.
    errno = 0;
    file_.open(path, std::ios::binary | std::ios::trunc);
    if (!file_) {
        fail("it cannot be made: " + systemReason());
        return;
    }
    writeHeader();
}

TraceWriter::~TraceWriter()
{
    // A failed close that the model was told of is its to report.
    if (closed_)
        return;
    if (!close()) {
        std::string reason = name_ + " was not written: " + error_;
        detail::fatalError(reason.c_str());
    }
}

void TraceWriter::writeHeader()
{
    if (format_ == TraceFormat::csv)
        *out_ << "time,process,operation,target,value,object,kind,reference,prior\n";
    // Tested for JSON too, which has no header: a stream that was already bad is noticed here.
    if (!*out_)
        fail("a write failed: " + systemReason());
}

void TraceWriter::fail(const std::string& what)
{
    // The first failure is the one reported. When the flush in close() fails and closing the file
    // then fails too, error_ still names the flush.
    if (failed_)
        return;
    failed_ = true;
    error_ = what;
}

void TraceWriter::record(const TraceRecord& record)
{
    if (closed_)
        return;
    if (failed_) {
        std::string reason = name_ + " cannot be written: " + error_;
        detail::fatalError(reason.c_str());
    }
    const bool activation = isActivation(record.operation);
    // The line is put together here in full and handed to the stream in a single write.
    line_.clear();
    if (format_ == TraceFormat::csv) {
        line_ += detail::numberText(record.time);
        line_ += ',';
        line_ += detail::csvField(nameOf(record.process));
        line_ += ',';
        line_ += traceOperationName(record.operation);
        line_ += ',';
        line_ += detail::csvField(nameOf(record.target));
        line_ += ',';
        line_ += csvNumber(record.value);
        line_ += ',';
        line_ += detail::csvField(record.object);
        line_ += ',';
        if (activation) {
            line_ += activationKindName(record.kind);
            line_ += ',';
            line_ += detail::csvField(nameOf(record.reference));
            line_ += ',';
            line_ += record.prior ? "true" : "false";
        } else {
            // With the comma already written after the object, these leave kind, reference and
            // prior empty, so the record still has the nine fields of the header.
            line_ += ",,";
        }
    } else {
        line_ += "{\"time\":";
        line_ += detail::jsonNumber(record.time);
        line_ += ",\"process\":";
        line_ += jsonName(record.process);
        line_ += ",\"operation\":\"";
        line_ += traceOperationName(record.operation);
        line_ += "\",\"target\":";
        line_ += jsonName(record.target);
        line_ += ",\"value\":";
        // Both a missing value (not-a-number) and an infinite one become null here, while CSV
        // tells them apart as an empty field and inf.
        line_ += detail::jsonNumber(record.value);
        line_ += ",\"object\":";
        line_ += record.object.empty() ? std::string("null") : detail::jsonString(record.object);
        line_ += ",\"kind\":";
        if (activation) {
            line_ += '"';
            line_ += activationKindName(record.kind);
            line_ += '"';
        } else {
            line_ += "null";
        }
        line_ += ",\"reference\":";
        line_ += activation ? jsonName(record.reference) : std::string("null");
        line_ += ",\"prior\":";
        line_ += activation ? (record.prior ? "true" : "false") : "null";
        line_ += '}';
    }
    line_ += '\n';
    errno = 0;
    out_->write(line_.data(), static_cast<std::streamsize>(line_.size()));
    if (!*out_) {
        fail("a write failed: " + systemReason());
        std::string reason = name_ + " cannot be written: " + error_;
        detail::fatalError(reason.c_str());
    }
    // Counts what the stream accepted; some of it may still be buffered until close().
    ++records_;
}

bool TraceWriter::close()
{
    if (closed_)
        return verdict_;
    // Set before anything can fail, so that a later call, or the destructor, does not close a
    // second time.
    closed_ = true;
    switchOff();
    // After an earlier failure nothing more is flushed, and the answer is false whatever the
    // stream would say now.
    if (!failed_) {
        errno = 0;
        out_->flush();
        if (!*out_)
            fail("a write failed: " + systemReason());
        // Only the writer's own file is closed; a stream that was passed in stays open for its
        // owner.
        if (out_ == &file_) {
            file_.close();
            if (file_.fail())
                fail("the file did not close: " + systemReason());
        }
    }
    verdict_ = !failed_;
    return verdict_;
}

} // namespace sim
