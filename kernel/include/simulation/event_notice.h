#pragma once

#include <simulation/config.h>

#include <simulation/link.h>

#include <new>

namespace sim {

class Process;

namespace detail {
class NoticeSet;
}

// Schedules one process at one point of simulated time. Notices live in the
// sequencing set, ordered by time; a process owns its notice.
// The name reads "Event at <time text> on <process name>", with the time and
// the process's name as they were at the notice's last rank, hold or
// refreshName; it is written out only when it is read.
//
// The notices that the scheduling operations make are part of their process
// (it holds two, one for its schedule and one that a reactivation places
// before the old one goes), so scheduling allocates nothing. Such a notice
// belongs to the kernel: within a run the sequencing set is closed to the
// plain list operations (Head::isClosed), so out(), into(), follow() and
// precede() of a notice in it change nothing, and a process's own notice
// never enters any other list either. A notice made with the constructor
// below lives wherever its maker puts it, but never in a run's sequencing
// set: there only the scheduling operations place notices.
class EventNotice : public Link {
public:
    // A notice in no list; its name is built at once.
    EventNotice(double evtime, Process* proc);
    // Takes the notice out of the list it is in.
    ~EventNotice() override;

    // Deleting a notice made with new destroys it. Deleting a process's own
    // notice (Process::notice()) ends the program with a message and exit
    // status 70: the process owns it; cancel or passivate unschedules it. A
    // class derived from EventNotice with an alignment beyond the default
    // must declare its own operator delete.
    void operator delete(EventNotice* notice, std::destroying_delete_t);

    Process* proc() const { return proc_; }
    double evtime() const { return evtime_; }

    // Inserts this notice (which is in no list) into the sequencing set in
    // order of time: before the first notice with a later time, and among
    // notices of an equal time first when prior is true, last when false.
    // Times are compared exactly. With no sequencing set the notice stays in
    // no list.
    //
    // Within a run only the scheduling operations put notices into its
    // sequencing set: there rank changes nothing (a notice ranked by hand
    // would give its process a second notice, or a notice that the process
    // does not know of). It acts on a head installed as the set outside any
    // run (SequencingSetName::operator=), and never on a process's own
    // notice.
    void rank(bool prior);

    // Rebuilds the name from the current time and process name. The content
    // text of the sequencing set shows it after its next change.
    void refreshName();

private:
    // A process's own notice: named when it is first placed.
    struct OfProcess {};
    EventNotice(OfProcess, Process* proc);

    // Any rename but refreshName's own: the next refresh writes the whole
    // name again.
    void beforeRename() final;
    // refreshName's way when the name does not follow the process's name as
    // it is now: out of line, so that the common way (only the time
    // changes) keeps no frame on the caller's stack.
    void composeName();

    // The unguarded list operations, for the sequencing set (link.h).
    void enterBefore(EventNotice& place, Head& set) { linkBefore(place, set); }
    void enterAfter(EventNotice& place, Head& set) { linkAfter(place, set); }
    void enterLast(Head& set) { linkLast(set); }
    void leave() { unlinkFromList(); }

    Process* const proc_;
    double evtime_;
    // Whether the name is composed over the process's name as it is now, so
    // that a refresh changes only its time: set by refreshName, cleared by
    // any other rename of the notice and by every rename of its process.
    bool followsProcess_ = false;

    friend class Process;
    friend class detail::NoticeSet;
};

inline void EventNotice::beforeRename()
{
    Link::beforeRename();
    followsProcess_ = false;
}

inline void EventNotice::refreshName()
{
    // Most often the process has kept its name since the last refresh: then
    // only the time changes, and the process's name is not even read.
    if (followsProcess_) [[likely]] {
        setDisplayNumber(evtime_);
        followsProcess_ = true;
        return;
    }
    composeName();
}

} // namespace sim
