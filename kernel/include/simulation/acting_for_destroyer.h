#pragma once

#include <simulation/config.h>

// While the body of a destroyed process unwinds, its destroyer holds the
// processor and waits for the unwinding to end: the destructors of the
// body's locals run on the stopped thread in the destroyer's stead. What they
// do to the waiting objects and resources must still take effect: an event,
// store, level or priority resource made in the body ends the waits on it as
// it goes, and a release, a trigger, a put or a get that a destructor makes
// serves as it would for the destroyer. Each such operation brackets its work
// with these two: on a stopped body's thread the scheduling operations then
// act for the simulation as the destroyer would, and, since the destroyer
// keeps the processor, they hand it to nobody. begin answers whether it
// began (on any other thread, or when already begun, it changes nothing);
// end, called once for each begin that answered true, gives the processor
// back to the destroyer unchanged. Nothing between them may suspend the
// thread (a wait then ends the run, as a wait from a thread that is not the
// current process's does).

namespace sim::detail {

bool beginActingForDestroyer();
void endActingForDestroyer();

// Made for the length of an operation that serves waiters (a trigger, a
// release, a put, a get, the end of the waits on a destroyed object): when a
// destructor of an unwinding body makes it, because the body's process was
// destroyed, the operation acts for the destroyer, which holds the processor
// and waits for the unwinding; anywhere else it changes nothing.
class ActingForDestroyer {
public:
    ActingForDestroyer()
        : acting_(beginActingForDestroyer())
    {
    }
    ~ActingForDestroyer()
    {
        if (acting_)
            endActingForDestroyer();
    }
    ActingForDestroyer(const ActingForDestroyer&) = delete;
    ActingForDestroyer& operator=(const ActingForDestroyer&) = delete;

private:
    bool acting_;
};

} // namespace sim::detail
