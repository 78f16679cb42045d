// The wait for a changed word, for both thread implementations: the standard
// atomic wait, which is a futex on Linux and an address wait on Windows. Fibers
// that are ready on the waiting thread run first: they are what will change
// the word.

#include "backends.h"
#include "thread_layer.h"

namespace sim::platform {

void awaitWordChange(std::atomic<std::uint32_t>& word, std::uint32_t value)
{
    if (runReadyFibersWhile(word, value))
        return; // the caller reads the word again
    word.wait(value, std::memory_order_acquire);
}

void announceWordChange(std::atomic<std::uint32_t>& word)
{
    word.notify_all();
}

} // namespace sim::platform
