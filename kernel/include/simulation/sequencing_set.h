#pragma once

#include <simulation/config.h>

#include <simulation/head.h>

namespace sim {

class EventNotice;
class Process;

// Names the sequencing set of the simulation that the calling thread belongs
// to: the list of that run's event notices, in order of time. Model code uses
// it as a pointer to a Head (`SQS->cardinal()`, `first(SQS)`, `SQS ==
// nullptr`). It is none on a thread that belongs to no run.
//
// A thread belongs to the run whose main block it created (for as long as the
// block exists) or to the run of the process whose body it runs; several runs
// on several threads therefore each see their own set.
class SequencingSetName {
public:
    Head* get() const;
    operator Head*() const { return get(); }
    Head* operator->() const { return get(); }
    Head& operator*() const { return *get(); }

    // Installs a head of one's own as the set, for code that ranks notices
    // without a run (tests do). Only on a thread that belongs to no run; the
    // head is not owned, and assigning none takes it away again. Within a run
    // the main block owns the set and this changes nothing.
    const SequencingSetName& operator=(Head* head) const;
};

// The sequencing set: the calling thread's run's one list of event notices,
// in order of time. It exists while a main block exists, and is none
// otherwise. It can be read as any list (first(), suc(), cardinal(),
// content()), but only the scheduling operations change it: it is closed to
// the plain list operations (Head::isClosed), so SQS->clear(), out() of a
// notice in it, an insertion into it or a move out of it change nothing, and
// a notice ranked by hand is not placed in it. Its notices are therefore
// always in order of time, each the notice of its process.
inline constexpr SequencingSetName SQS{};

// Whether the sequencing sets made from now on keep a content text: on
// unless a model switches it off. A model can choose before its main block
// exists; a set that exists already keeps its own switch
// (SQS->setContentTracking). The text costs nothing until it is read.
void setSequencingSetTracking(bool track);
bool sequencingSetTracking();

// The first notice of the sequencing set, or none when it is absent or empty.
EventNotice* firstNotice();
// The current process: the process of the first notice, or none.
Process* current();
// Simulated time: the time of the first notice, or 0 when there is none.
double time();

} // namespace sim
