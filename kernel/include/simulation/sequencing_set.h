#pragma once

#include <simulation/head.h>

namespace sim {

class EventNotice;
class Process;

// The sequencing set: the program's one list of event notices, in order of
// time. It exists while a main block exists, and is none otherwise.
extern Head* SQS;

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
