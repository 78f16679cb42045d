#pragma once

#include <simulation/config.h>

#include <simulation/link.h>

namespace sim {

class Process;

// Schedules one process at one point of simulated time. Notices live in the
// sequencing set, ordered by time; a process owns its notice.
// The name reads "Event at <time text> on <process name>", with the time and
// the process's name as they were at the notice's last rank, hold or
// refreshName; it is written out only when it is read.
class EventNotice : public Link {
public:
    // A notice in no list; its name is built at once.
    EventNotice(double evtime, Process* proc);
    // Takes the notice out of the sequencing set.
    ~EventNotice() override;

    Process* proc() const { return proc_; }
    double evtime() const { return evtime_; }

    // Inserts this notice (which is in no list) into the sequencing set in
    // order of time: before the first notice with a later time, and among
    // notices of an equal time first when prior is true, last when false.
    // Times are compared exactly. With no sequencing set the notice stays in
    // no list.
    void rank(bool prior);

    // Rebuilds the name from the current time and process name. The content
    // text of the sequencing set shows it after its next change.
    void refreshName();

private:
    Process* const proc_;
    double evtime_;

    friend class Process;
};

} // namespace sim
