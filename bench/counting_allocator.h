#pragma once

#include <cstdint>

namespace bench {

// How many times operator new has been called in this program so far, on
// any thread (counting_allocator.cpp replaces it).
std::uint64_t allocationsSoFar();

} // namespace bench
