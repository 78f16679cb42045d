/*
 * Records a resource's units in use, queue length and waits as requests are granted or resumed; a
 * resumed request changes the first two but adds no wait.
 */
#include <simulation/resource_statistics.h>

#include <simulation/sequencing_set.h>

#include <limits>

namespace sim {

ResourceStatistics::ResourceStatistics(int units)
    : units_(units)
{
}

void ResourceStatistics::requestGranted(int n, double queuedAt, bool queued)
{
    double now = sim::time();
    if (queued)
        queueLength_.add(-1);
    // A grant without queueing enters as a wait of 0, so it still counts.
    waits_.add(queued && now > queuedAt ? now - queuedAt : 0);
    inUse_.add(n);
}

void ResourceStatistics::requestResumed(int n, bool queued)
{
    if (queued)
        queueLength_.add(-1);
    inUse_.add(n);
}

void ResourceStatistics::reset()
{
    inUse_.reset();
    queueLength_.reset();
    waits_.reset();
    gaveUp_.reset();
}

double ResourceStatistics::utilisation() const
{
    if (units_ == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return inUse_.mean() / units_;
}

} // namespace sim
