/*
 * Keeps one program-wide count of live simulations, using relaxed atomics because the number
 * stands alone and orders no other data.
 */
#include "thread_layer.h"

#include <atomic>

namespace sim::platform {

namespace {
std::atomic<int> liveSimulations{0};
}

void countSimulationStarted()
{
    liveSimulations.fetch_add(1, std::memory_order_relaxed);
}

void countSimulationEnded()
{
    liveSimulations.fetch_sub(1, std::memory_order_relaxed);
}

int simulationsAtOnce()
{
    return liveSimulations.load(std::memory_order_relaxed);
}

} // namespace sim::platform
