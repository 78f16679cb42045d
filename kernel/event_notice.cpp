#include <simulation/event_notice.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include "sequencing_index.h"

namespace sim {

EventNotice::EventNotice(double evtime, Process* proc)
    : proc_(proc)
    , evtime_(evtime)
{
    refreshName();
}

EventNotice::~EventNotice()
{
    detail::noticeLeaving(*this);
    out();
}

void EventNotice::refreshName()
{
    setName("Event at " + timeText(evtime_) + " on " + (proc_ != nullptr ? proc_->getName() : std::string()));
}

void EventNotice::rank(bool prior)
{
    if (SQS == nullptr) {
        refreshName();
        return;
    }
    // The place that a scan from the front would find: directly before the
    // first notice of a later time (of an equal or later time when prior),
    // found through the set's index (sequencing_index.h).
    EventNotice* place = detail::rankPlace(evtime_, prior);
    refreshName();
    if (place != nullptr)
        precede(place);
    else
        into(SQS);
    detail::noticeEntered(*this);
}

} // namespace sim
