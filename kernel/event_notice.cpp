#include <simulation/event_notice.h>
#include <simulation/process.h>
#include <simulation/time_text.h>

#include "context.h"
#include "kernel_access.h"
#include "sequencing_index.h"

namespace sim {

namespace {

// The simulation whose set a notice belongs to: its process's, once the
// process has been scheduled in one, else the calling thread's.
detail::Context& contextOfNotice(const Process* proc)
{
    detail::Context* context = proc != nullptr ? detail::KernelAccess::contextOf(*proc) : nullptr;
    return context != nullptr ? *context : detail::activeContext();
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
    detail::noticeLeaving(contextOfNotice(proc_), *this);
    out();
}

void EventNotice::refreshName()
{
    setName("Event at " + timeText(evtime_) + " on " + (proc_ != nullptr ? proc_->getName() : std::string()));
}

void EventNotice::rank(bool prior)
{
    detail::Context& context = detail::activeContext();
    if (context.set == nullptr) {
        refreshName();
        return;
    }
    // The place that a scan from the front would find: directly before the
    // first notice of a later time (of an equal or later time when prior),
    // found through the set's index (sequencing_index.h).
    EventNotice* place = detail::rankPlace(context, evtime_, prior);
    refreshName();
    if (place != nullptr)
        precede(place);
    else
        into(context.set);
    detail::noticeEntered(context, *this);
}

} // namespace sim
