/*
 * Holds a process and answers how much time was left.
 */
#include <simulation/process.h>
#include <simulation/sequencing_set.h>

#include <algorithm>

namespace sim {

double Process::holdInterruptibly(double t)
{
    if (current() != this || !isCallingThread() || !(t > 0))
        return 0;
    const double end = time() + t;
    hold(t);
    // Due to end at 10 but woken at 7, it answers 3.
    return std::max(0.0, end - time());
}

} // namespace sim
