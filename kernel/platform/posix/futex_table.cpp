#include "futex_table.h"

#include "../thread_layer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace sim::platform {

namespace {

std::atomic<std::uint64_t> liveThreads{0};

#if defined(__linux__)
// The kernel's interface (linux/prctl.h of 6.16), for headers that predate it.
constexpr int futexHash = 78;
constexpr int futexHashSetSlots = 1;
constexpr int futexHashGetSlots = 2;

// A growth asks for eight slots per thread, twice the four that are enough,
// so that the next growth comes only once the threads have doubled: each one
// keeps the creating thread waiting for the kernel (some 40 ms on a VM).
constexpr std::uint64_t slotsNeededPerThread = 4;
constexpr std::uint64_t slotsAskedPerThread = 8;
constexpr std::uint64_t fewestSlots = 1024;
constexpr std::uint64_t mostSlots = 65536;

std::mutex resizing;
// The size asked for last; the table is looked at again only beyond it.
std::atomic<std::uint64_t> askedSlots{0};

std::uint64_t powerOfTwoAtLeast(std::uint64_t value)
{
    std::uint64_t power = 1;
    while (power < value)
        power *= 2;
    return power;
}

void growTableFor(std::uint64_t threads)
{
    const std::uint64_t needed = threads * slotsNeededPerThread;
    const std::uint64_t askedBefore = askedSlots.load(std::memory_order_relaxed);
    if (needed <= askedBefore || askedBefore >= mostSlots)
        return;
    std::lock_guard<std::mutex> lock(resizing);
    std::uint64_t asked = askedSlots.load(std::memory_order_relaxed);
    if (needed <= asked || asked >= mostSlots)
        return;
    std::uint64_t wanted = powerOfTwoAtLeast(threads * slotsAskedPerThread);
    wanted = wanted < fewestSlots ? fewestSlots : wanted > mostSlots ? mostSlots : wanted;
    askedSlots.store(wanted, std::memory_order_relaxed);
    // Negative: no such call (an older kernel); 0: the system-wide table.
    const int slots = prctl(futexHash, futexHashGetSlots, 0, 0, 0);
    if (slots <= 0 || static_cast<std::uint64_t>(slots) >= wanted)
        return;
    // A refusal leaves the table as it was, which is still correct.
    (void)prctl(futexHash, futexHashSetSlots, wanted, 0, 0);
}
#endif

} // namespace

void countThreadStarted()
{
    const std::uint64_t threads = liveThreads.fetch_add(1, std::memory_order_relaxed) + 1;
#if defined(__linux__)
    // Only one thread of a simulation runs at a time, so one simulation's
    // parked threads cost nothing more in crowded slots; only simulations
    // side by side make the wakes on one processor walk and rewrite the
    // waiters of another.
    if (simulationsAtOnce() >= 2)
        growTableFor(threads);
#else
    (void)threads;
#endif
}

void countThreadEnded()
{
    liveThreads.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace sim::platform
