#pragma once

#include <simulation/config.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace sim {

class Process;
class Simulation;

namespace detail {

struct ProcessRecordAccess;

// Something that waits for the end of a process: a join, or a condition
// that names the process. It is told once, when the body ends (bodyEnded
// true) or when the process is destroyed before that (false), by the thread
// that holds the processor (or acts for the destroyer); it schedules its
// waiter right behind `place` (at the present time behind every notice due
// then when place is none) and answers the process to place the next one
// behind, so that several woken in a row run in the order in which they
// began to wait.
class EndObserver {
public:
    virtual Process* processEnded(Process* place, bool bodyEnded) = 0;

protected:
    EndObserver() = default;
    ~EndObserver() = default;
    EndObserver(const EndObserver&) = default;
    EndObserver& operator=(const EndObserver&) = default;
};

// What the handles of one process share with it, made when a handle (or a
// record of the process kept elsewhere) first needs it. It outlives the
// process as long as a handle refers to it: once the process is destroyed
// `process` is none and the rest tells how it ended.
struct ProcessRecord {
    explicit ProcessRecord(Process& p)
        : process(&p)
    {
    }
    virtual ~ProcessRecord() = default;
    ProcessRecord(const ProcessRecord&) = delete;
    ProcessRecord& operator=(const ProcessRecord&) = delete;

    // None once the process is destroyed.
    Process* process;
    // The body returned.
    bool ended = false;
    // The body let an exception out (which ended the run).
    bool failed = false;
    // Owned by its simulation: its place among the simulation's owned
    // processes, or -1 while it is not owned.
    long ownedIndex = -1;
    // The units that the process holds of priority resources, which know
    // their holders: an owned process may not end its body holding any.
    int heldUnits = 0;
    // Expires when the process is destroyed, for records that must not keep
    // the process's record alive (a priority resource's grants).
    std::shared_ptr<const bool> life;
    // Those waiting for the end, in the order in which they began to wait.
    std::vector<EndObserver*> observers;
};

// A record that also keeps what the body returned.
template <typename T> struct ResultRecord final : ProcessRecord {
    using ProcessRecord::ProcessRecord;
    std::optional<T> value;
};

} // namespace detail

// A handle of a process: what a model keeps of a process it started (see
// Simulation::start) or of any process it made. It stays safe to use after
// the process is gone: it never dangles, get() answers none then, and the
// rest tells how the process ended. Copies refer to the same process; a
// default-made handle refers to none.
//
// Like every list and process, a handle is used by the running process (or
// by the program once the run is over); it needs no lock.
class ProcessHandle {
public:
    ProcessHandle() = default;
    // A handle of p, which may be any process.
    explicit ProcessHandle(Process& p);

    // Whether the handle refers to a process (started or made), gone or not.
    explicit operator bool() const { return record_ != nullptr; }
    // The process, or none once it has been destroyed (an owned process is
    // destroyed soon after its body ends) or for a handle of none. A pointer
    // taken from here is valid only until the process is destroyed.
    Process* get() const { return record_ != nullptr ? record_->process : nullptr; }

    // The body returned.
    bool ended() const { return record_ != nullptr && record_->ended; }
    // The body let an exception out; that ended the run.
    bool failed() const { return record_ != nullptr && record_->failed; }
    // The process will not run its body any more: it ended or failed, or it
    // was destroyed, or the handle refers to none.
    bool done() const { return record_ == nullptr || record_->ended || record_->failed || record_->process == nullptr; }

    // Interrupts the process as Process::interrupt does; answers false, with
    // nothing done, once it is gone or for a handle of none.
    bool interrupt(int cause = 0) const;

    // The current process waits until the body of this handle's process
    // ends, for at most maxWait. Answers true when the body has ended (at
    // once when it had already), false when maxWait passed first, when an
    // interrupt or any other reactivation cut the wait short, when the
    // process was destroyed before its body ended or failed, and at once for
    // a handle of none and for a process waiting for its own end (which can
    // never come while it waits). A limit of 0, less or not a number does
    // not wait. Several joins of one end are woken in the order in which
    // they began, each at the present time right behind the one woken before
    // it, the first right behind the ending process. Like every waiting
    // operation it clears the interrupt flag as it begins.
    //
    // An answer that needs no wait (ended, gone, none) is given to any
    // caller, the program after the run included. A wait is for the current
    // process alone: from any other thread, or with no process current, it
    // ends the program with a message and exit status 70, and so does a
    // wait without a limit while no other process is scheduled (nobody is
    // left to end the body), and a wait for a process scheduled in another
    // simulation (its end comes in that run, on its thread, and could not
    // wake this one).
    bool join(double maxWait = std::numeric_limits<double>::infinity()) const;

protected:
    explicit ProcessHandle(std::shared_ptr<detail::ProcessRecord> record)
        : record_(std::move(record))
    {
    }
    const std::shared_ptr<detail::ProcessRecord>& record() const { return record_; }

private:
    friend struct detail::ProcessRecordAccess;
    friend class Simulation;
    std::shared_ptr<detail::ProcessRecord> record_;
};

// The handle of a process whose body returns a value of type T (a callable
// started through Simulation::start, or a FunctionProcess).
template <typename T> class Task : public ProcessHandle {
public:
    Task() = default;

    // What the body returned, once it has returned; none before that, when
    // the body failed or was unwound by the process's destruction, and for a
    // handle of none. The value outlives the process: it is kept as long as
    // a handle refers to it.
    const T* result() const
    {
        const auto* r = static_cast<const detail::ResultRecord<T>*>(record().get());
        return r != nullptr && r->ended && r->value ? &*r->value : nullptr;
    }

private:
    template <typename F, typename... Args> friend class FunctionProcess;
    friend class Simulation;
    explicit Task(std::shared_ptr<detail::ProcessRecord> record)
        : ProcessHandle(std::move(record))
    {
    }
};

namespace detail {

// The record of a handle, for the waits built on it (conditions).
struct ProcessRecordAccess {
    static const std::shared_ptr<ProcessRecord>& of(const ProcessHandle& h) { return h.record_; }
};

} // namespace detail

} // namespace sim
