#include "thread_layer.h"

namespace sim::platform {

int resumeUntilSuspended(NativeThread& thread)
{
    // The system answers the count before its resume. Anything but 1 means the
    // thread has not (yet) been taken from suspended to running: either it is
    // still running, on its way into its own suspension, or its count was
    // above 1 and has just been lowered. Wait and try again.
    int previous = resumeThread(thread);
    while (previous != 1) {
        if (!awaitSuspension(thread))
            return 0;
        previous = resumeThread(thread);
    }
    return previous;
}

} // namespace sim::platform
