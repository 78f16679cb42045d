#pragma once

// How a resume that finds its target not yet suspended waits before it tries
// again, on Windows. Both ways keep the same guarantee: resumeThread is only
// ever trusted when the system itself answers the count, so a resume still
// returns only after the target has suspended itself. They differ in speed.
//
//   sleep      Sleep(10) between tries. The default.
//   announced  A thread about to suspend itself says so (a flag, and an event
//              when a resumer is already waiting). The resumer yields while
//              the flag is up, otherwise it waits on the event, at most 10 ms;
//              then it tries again. A missed or stale signal costs at most one
//              10 ms wait, never a lost hand-over.
//
// The way is chosen at run time with setResumeWait, before or between runs;
// a build can make `announced` the default by defining
// SIMULATION_WIN32_ANNOUNCED_RESUME_WAIT when compiling win32_thread.cpp.

#include <cstdint>

namespace sim::platform::win32 {

enum class ResumeWait { sleep, announced };

void setResumeWait(ResumeWait way);
ResumeWait resumeWait();

// How many times, since the program started, a resume had to wait for its
// target (calls of awaitSuspension). For measurements.
std::uint64_t resumeWaitsSoFar();

} // namespace sim::platform::win32
