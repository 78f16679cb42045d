#pragma once

// Functions with one large local buffer whose start (its lowest bytes) they
// write: on a 64 KiB stack they overrun it. With a process given, they hold
// inside the frame, so that the frame is live across a switch.

#include <cstddef>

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

} // namespace sim::testing
