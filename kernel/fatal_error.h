#pragma once

namespace sim::detail {

// The exit status of a run that cannot go on.
inline constexpr int fatalExitStatus = 70;

// Ends the program when the run cannot go on at all (a hand-over to a process
// that has no thread would leave every process suspended for ever): flushes
// standard output, prints the reason on standard error and exits.
[[noreturn]] void fatalError(const char* reason);

} // namespace sim::detail
