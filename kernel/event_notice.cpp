#include <simulation/event_notice.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include "sequencing_index.h"

namespace sim {

namespace {

// "Event at <time text> on <process name>": written only when the name is read.
void writeNoticeName(std::string& out, double evtime, const std::string& processName)
{
    out += "Event at ";
    out += timeText(evtime);
    out += " on ";
    out += processName;
}

} // namespace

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
    // The time and the process's name as they are now, kept as values: the
    // text is written when someone reads it, and reads as it would have now.
    setDisplayName(DisplayName(&writeNoticeName, evtime_,
        proc_ != nullptr ? proc_->displayName().shared() : DisplayName::SharedText()));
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
