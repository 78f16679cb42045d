#pragma once

#include <string>

namespace sim::detail {

// The exit status of a run that cannot go on.
inline constexpr int fatalExitStatus = 70;

// Ends the program when the run cannot go on at all (a hand-over to a process
// that has no thread would leave every process suspended for ever): flushes
// standard output, prints the reason on standard error and exits. The reason
// follows the run's label when the failing simulation's host thread set one.
[[noreturn]] void fatalError(const char* reason);

// Names the simulations the calling thread creates from now on, in every
// message of fatalError about them: "simulation: LABEL: reason". An empty
// label names them no more. A run of replications labels each with the
// replication and its seed.
void setRunLabel(const std::string& label);

} // namespace sim::detail
