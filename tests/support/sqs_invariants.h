#pragma once

// Checks the invariants of the sequencing set between two kernel operations:
// notices in order of time, one notice per process and each the notice of its
// process, names showing time and process, and no time that does not compare.

#include <simulation/event_notice.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace sim::testing {

inline ::testing::AssertionResult sequencingSetIsSound()
{
    if (SQS == nullptr)
        return ::testing::AssertionSuccess();
    std::set<const Process*> seen;
    double previous = -INFINITY;
    int position = 0;
    for (Link* l = SQS->first(); l != nullptr; l = l->suc(), ++position) {
        auto* notice = static_cast<EventNotice*>(l);
        if (l->owner() != SQS)
            return ::testing::AssertionFailure() << "notice " << position << " is owned by another list";
        if (std::isnan(notice->evtime()))
            return ::testing::AssertionFailure() << "notice " << position << " has a time that is not a number";
        if (notice->evtime() < previous)
            return ::testing::AssertionFailure() << "notice " << position << " at " << notice->evtime()
                                                 << " comes after one at " << previous;
        previous = notice->evtime();
        if (!seen.insert(notice->proc()).second)
            return ::testing::AssertionFailure() << notice->proc()->getName() << " has two notices";
        if (notice->proc()->notice() != notice)
            return ::testing::AssertionFailure() << notice->getName() << " is not its process's notice";
        if (notice->proc()->isTerminated())
            return ::testing::AssertionFailure() << "terminated " << notice->proc()->getName() << " is scheduled";
        std::string name = "Event at " + timeText(notice->evtime()) + " on " + notice->proc()->getName();
        if (notice->getName() != name)
            return ::testing::AssertionFailure() << "notice named '" << notice->getName() << "', expected '" << name
                                                 << "'";
    }
    return ::testing::AssertionSuccess();
}

} // namespace sim::testing
