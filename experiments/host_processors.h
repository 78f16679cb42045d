#pragma once

namespace sim::detail {

// The processors this process may run on: the processors of its CPU affinity
// mask (what `taskset` or a batch system's CPU binding allow), else those of
// the machine, at least 1.
unsigned availableProcessors();

} // namespace sim::detail
