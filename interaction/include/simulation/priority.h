#pragma once

#include <simulation/config.h>

#include <compare>

namespace sim {

// How urgent a request or an item is: a larger value is more urgent, and
// requests (or items) of equal priority keep their order of arrival. It is a
// type of its own so that a priority is never taken for a count of units or
// a time limit, nor one of them for it: write `sim::Priority{2}`; the
// default, `sim::Priority{}`, is 0.
struct Priority {
    // The priority itself: a larger value is more urgent.
    int value = 0;

    // Priorities compare as their values do.
    friend constexpr auto operator<=>(Priority, Priority) = default;
};

} // namespace sim
