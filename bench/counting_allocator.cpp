// A counting replacement of the program's operator new, for benchmarks that
// report allocations per event. In a file of its own, so that no caller sees
// the replacement inlined beside the built-in meaning of new.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "counting_allocator.h"

namespace {

std::atomic<std::uint64_t> allocations{0};

} // namespace

// Arrays and the sized and nothrow forms come through these by default.
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace bench {

std::uint64_t allocationsSoFar()
{
    return allocations.load(std::memory_order_relaxed);
}

} // namespace bench
