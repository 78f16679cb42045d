// Large frames compiled without stack probing, as a model built without the
// library's compile options would have them (the build gives this file
// -fno-stack-clash-protection): the frame is reserved in one step and only
// its lowest bytes are written, so the pages between are never touched.

#include "overrun_frames.h"

#include <simulation/process.h>

namespace sim::testing {

void unprobedFrameOf75KiB(Process* holdInside)
{
    frameOf<75 * 1024>(holdInside);
}

void unprobedFrameOf200KB(Process* holdInside)
{
    frameOf<200 * 1000>(holdInside);
}

} // namespace sim::testing
