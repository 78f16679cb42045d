#pragma once

#include <simulation/config.h>

#include <simulation/priority.h>
#include <simulation/priority_resource.h>
#include <simulation/resource.h>
#include <simulation/wait_entry.h>

#include <concepts>
#include <utility>

namespace sim {

// Units taken for the length of a scope: the constructor acquires, the
// destructor gives back what is still held. So the units go back however
// the scope is left: at its end, by an exception, or when the body is
// unwound because its process is destroyed while it waits or holds them
// (the release then acts for the destroyer, and serves the queue as a
// release would).
//
//     {
//         sim::Acquisition clerk(counter, 1);   // waits for a unit
//         self.hold(serviceTime);
//     }                                         // the unit goes back
//
// The same with a limit on the wait, or (for a PriorityResource) a priority:
//
//     sim::Acquisition seat(room, 1, 5.0);
//     sim::Acquisition bed(ward, 1, sim::Priority{2}, 10.0);
//     if (!seat) { ... gave up: nothing is held, nothing goes back ... }
//
// An acquisition belongs to the process that made it: it is made and
// destroyed (or moved from and released) by that process's body, like the
// acquire and release it stands for. A Resource does not know its holders,
// so units taken with a plain acquire by a process destroyed before it
// releases them stay taken for good; this is the way to take units that
// must come back. A PriorityResource gives back only the caller's own
// units, so giving them back from another process gives nothing back.
//
// Misuse ends the run as the acquire it makes would (exit status 70):
// waiting with no process current, or from a thread other than the current
// process's.
template <typename R>
    requires std::same_as<R, Resource> || std::same_as<R, PriorityResource>
class Acquisition {
public:
    // Takes n units, waiting without a limit. On a Resource this always ends
    // holding them (or ends the run, at a deadlock); on a PriorityResource,
    // at the default priority, an interrupt or a preemption before the
    // process ran may end it holding none (held() tells).
    //
    // A count below 0 holds none and gives nothing back: a PriorityResource
    // refuses it, and on a Resource it is not asked for at all (its own
    // acquire of -k adds k units, which nobody would give back).
    Acquisition(R& resource, int n)
        : resource_(&resource)
    {
        if constexpr (std::same_as<R, Resource>) {
            if (n < 0)
                return;
            resource.acquire(n);
            units_ = n;
        } else {
            units_ = resource.acquire(n) ? n : 0;
        }
    }
    // The same, waiting for at most maxWait (see the resources' acquire).
    Acquisition(R& resource, int n, double maxWait)
        : resource_(&resource)
        , units_(n >= 0 && resource.acquire(n, maxWait) ? n : 0)
    {
    }
    // A PriorityResource's request at a priority.
    Acquisition(R& resource, int n, Priority priority, double maxWait = forever)
        requires std::same_as<R, PriorityResource>
        : resource_(&resource)
        , units_(resource.acquire(n, priority, maxWait) ? n : 0)
    {
    }
    // Gives back the units still held (see release()).
    ~Acquisition() { release(); }

    // Not copied: the units are given back once.
    Acquisition(const Acquisition&) = delete;
    // Not assigned by copy: the units are given back once.
    Acquisition& operator=(const Acquisition&) = delete;
    // The units move with it; the one moved from holds none.
    Acquisition(Acquisition&& other) noexcept
        : resource_(other.resource_)
        , units_(std::exchange(other.units_, 0))
    {
    }
    // Gives back what this one holds, then takes the other's units; the
    // other holds none.
    Acquisition& operator=(Acquisition&& other) noexcept
    {
        if (this != &other) {
            release();
            resource_ = other.resource_;
            units_ = std::exchange(other.units_, 0);
        }
        return *this;
    }

    // Whether the request was served and its units have not been given back
    // yet. A PriorityResource may have taken them back by a preemption since
    // (the process's interrupt flag then reads preemptedCause).
    bool held() const { return units_ > 0; }
    // Whether it holds units: held().
    explicit operator bool() const { return held(); }
    // The units asked for and not given back yet; 0 when it gave up.
    int units() const { return units_; }

    // Gives the units back now (the destructor then gives back nothing);
    // a second call gives back nothing. A request of 0 units holds none.
    void release()
    {
        const int n = std::exchange(units_, 0);
        if (n > 0)
            resource_->release(n);
    }

private:
    R* resource_;
    int units_ = 0;
};

// Units of a Resource: `sim::Acquisition clerk(counter, 1)` names no
// template argument.
Acquisition(Resource&, int) -> Acquisition<Resource>;
// Units of a Resource, with a limit on the wait.
Acquisition(Resource&, int, double) -> Acquisition<Resource>;
// Units of a PriorityResource, at the default priority.
Acquisition(PriorityResource&, int) -> Acquisition<PriorityResource>;
// Units of a PriorityResource, at the default priority, with a limit on the
// wait.
Acquisition(PriorityResource&, int, double) -> Acquisition<PriorityResource>;
// Units of a PriorityResource at a priority, with a limit on the wait.
Acquisition(PriorityResource&, int, Priority, double) -> Acquisition<PriorityResource>;
// Units of a PriorityResource at a priority.
Acquisition(PriorityResource&, int, Priority) -> Acquisition<PriorityResource>;

} // namespace sim
