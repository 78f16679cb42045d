/*
 * Keeps a process-wide count of thread creations to refuse in tests; each successful
 * consumeCreationRefusal() takes one, and concurrent callers never take the same one.
 */
#include "thread_layer.h"

#include <atomic>

namespace sim::platform {

namespace {
std::atomic<int> refusalsLeft{0};
}

void refuseThreadCreationForTesting(int count)
{
    refusalsLeft.store(count < 0 ? 0 : count);
}

bool consumeCreationRefusal()
{
    int left = refusalsLeft.load();
    while (left > 0) {
        if (refusalsLeft.compare_exchange_weak(left, left - 1))
            return true;
    }
    return false;
}

} // namespace sim::platform
