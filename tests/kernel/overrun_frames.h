#pragma once

// Functions with one large local buffer whose start (its lowest bytes) they
// write: on a 64 KiB stack they overrun it. With a process given, they hold
// inside the frame, so that the frame is live across a switch.

#include <cstddef>

#include <simulation/process.h>

namespace sim {
class Process;
}

namespace sim::testing {

// Built with stack probing, as the library and the models built with its
// flags are.
void probedFrameOf75KiB(Process* holdInside);
void probedFrameOf200KB(Process* holdInside);
void probedFrameOf4MiB(Process* holdInside);
// Built without (unprobed_frames.cpp).
void unprobedFrameOf75KiB(Process* holdInside);
void unprobedFrameOf200KB(Process* holdInside);

// The frame itself, written once for both files. Its unnamed namespace gives
// each file an instance of its own, compiled with that file's flags: with
// external linkage the linker would keep one of the two, probed or not.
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

} // namespace sim::testing
