/*
 * Keeps the figures of waiting requests: how many wait now, how long served ones waited and how
 * many gave up.
 */
#include <simulation/content_statistics.h>
#include <simulation/sequencing_set.h>

namespace sim {

ContentStatistics::ContentStatistics(double contents)
    : contents_(contents)
{
}

// Only a queued request was counted as waiting, so only that one is taken off; queued at 3 and
// served at 5 records 2.
void ContentStatistics::requestServed(bool get, double queuedAt, bool queued)
{
    const double now = time();
    if (queued)
        (get ? getters_ : putters_).add(-1);
    (get ? getWaits_ : putWaits_).add(queued && now > queuedAt ? now - queuedAt : 0);
}

void ContentStatistics::requestGaveUp(bool get)
{
    (get ? getters_ : putters_).add(-1);
    gaveUp_.increment();
}

void ContentStatistics::reset()
{
    contents_.reset();
    getters_.reset();
    putters_.reset();
    getWaits_.reset();
    putWaits_.reset();
    gaveUp_.reset();
}

} // namespace sim
