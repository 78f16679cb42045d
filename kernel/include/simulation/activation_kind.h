#pragma once

#include <simulation/config.h>

namespace sim {

// The five forms of activate. `at` and `delay` rank the new notice by time
// with the caller's `prior`; `before` and `after` link it next to another
// process's notice; `direct` puts it first at the present time.
enum ActivationKind : int {
    direct = 0,
    at = 1,
    delay = 2,
    before = 3,
    after = 4,
};

} // namespace sim
