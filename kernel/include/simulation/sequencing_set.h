#pragma once

#include <simulation/head.h>

namespace sim {

class EventNotice;
class Process;

// The sequencing set: the program's one list of event notices, in order of
// time. It exists while a main block exists, and is none otherwise.
extern Head* SQS;

// The first notice of the sequencing set, or none when it is absent or empty.
EventNotice* firstNotice();
// The current process: the process of the first notice, or none.
Process* current();
// Simulated time: the time of the first notice, or 0 when there is none.
double time();

} // namespace sim
