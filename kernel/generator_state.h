#pragma once

// The generator's state, kept per simulation (context.h) so that concurrent
// runs draw independent sequences.

#include <cstdint>

namespace sim {

class RawRandomScript;

namespace detail {

struct GeneratorState {
    // Before any seeding the generator behaves as if seeded with 1.
    std::uint32_t state = 1;
    // The innermost live script, or none.
    RawRandomScript* script = nullptr;
};

// The state of the simulation bound to the calling thread, or, outside any
// run, the calling thread's own.
GeneratorState& activeGenerator();

} // namespace detail
} // namespace sim
