// The wait for a changed word, for both thread implementations. Fibers that
// are ready on the waiting thread run first: they are what will change the
// word. Then POSIX uses the standard atomic wait (a futex on Linux), and
// Windows waits on the word's address with the system's WaitOnAddress, which
// compares the word and sleeps in one step, so a change announced in between
// is never missed.

#include "backends.h"
#include "thread_layer.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace sim::platform {

void awaitWordChange(std::atomic<std::uint32_t>& word, std::uint32_t value)
{
    if (runReadyFibersWhile(word, value))
        return; // the caller reads the word again
#if defined(_WIN32)
    // Returns at a wake-up, also a spurious one; the caller reads again.
    WaitOnAddress(reinterpret_cast<volatile void*>(&word), &value, sizeof value, INFINITE);
#else
    word.wait(value, std::memory_order_acquire);
#endif
}

void announceWordChange(std::atomic<std::uint32_t>& word)
{
#if defined(_WIN32)
    WakeByAddressAll(reinterpret_cast<void*>(&word));
#else
    word.notify_all();
#endif
}

} // namespace sim::platform
