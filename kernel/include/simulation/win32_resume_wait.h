#pragma once

#include <simulation/config.h>

// How a resume that finds its target not yet suspended waits before it tries
// again, on Windows. Both ways keep the same guarantee: resumeThread is only
// ever trusted when the system itself answers the count, so a resume still
// returns only after the target has suspended itself. They differ in speed.
//
//   sleep      Sleep(10) between tries. The default.
//   announced  A thread about to suspend itself says so (a flag, and an event
//              when a resumer is already waiting). The resumer waits on the
//              event while the flag is down (at most 10 ms at a time) and,
//              once it is up, asks the system for the thread's suspend count
//              (a query that leaves it as it is), yielding until the count
//              shows the thread suspended. The wait thus ends when the thread
//              has suspended itself, or has ended. Where the system cannot
//              report the count (before Windows 8.1), the wait ends after one
//              yield once the flag is up, and the next try tells.
//
// The way is chosen at run time with setResumeWait, before or between runs.
// A build configured with the CMake option
// -DSIMULATION_WIN32_ANNOUNCED_RESUME_WAIT=ON (the windows-announced presets)
// makes `announced` the default; the environment variable
// SIMULATION_WIN32_RESUME_WAIT (`sleep` or `announced`, read once, any other
// value ignored) chooses the default of one program run instead. This header
// is installed on Windows only.

#include <cstdint>

namespace sim::platform::win32 {

enum class ResumeWait { sleep, announced };

void setResumeWait(ResumeWait way);
ResumeWait resumeWait();

// How many times, since the program started, a resume had to wait for its
// target (calls of awaitSuspension). For measurements.
std::uint64_t resumeWaitsSoFar();

} // namespace sim::platform::win32
