// Large frames compiled without stack probing, as a model built without the
// library's compile options would have them (the build gives this file
// -fno-stack-clash-protection): the frame is reserved in one step and only
// its lowest bytes are written, so the pages between are never touched.

#include "overrun_frames.h"

#include <simulation/process.h>

namespace sim::testing {

namespace {

template <std::size_t bytes>
[[gnu::noinline]] void frameOf(Process* holdInside)
{
    char buffer[bytes];
    buffer[0] = 1;
    // The buffer's address escapes, so the whole buffer stays in the frame.
    asm volatile("" : : "r"(buffer) : "memory");
    if (holdInside != nullptr)
        holdInside->hold(1);
    asm volatile("" : : "r"(buffer) : "memory");
}

} // namespace

void unprobedFrameOf75KiB(Process* holdInside)
{
    frameOf<75 * 1024>(holdInside);
}

void unprobedFrameOf200KB(Process* holdInside)
{
    frameOf<200 * 1000>(holdInside);
}

} // namespace sim::testing
