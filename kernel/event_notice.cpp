#include <simulation/event_notice.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

namespace sim {

EventNotice::EventNotice(double evtime, Process* proc)
    : proc_(proc)
    , evtime_(evtime)
{
    refreshName();
}

EventNotice::~EventNotice()
{
    out();
}

void EventNotice::refreshName()
{
    setName("Event at " + timeText(evtime_) + " on " + (proc_ != nullptr ? proc_->getName() : std::string()));
}

void EventNotice::rank(bool prior)
{
    auto* place = static_cast<EventNotice*>(first(SQS));
    while (place != nullptr && place->evtime_ < evtime_)
        place = static_cast<EventNotice*>(place->suc());
    if (!prior) {
        while (place != nullptr && place->evtime_ == evtime_)
            place = static_cast<EventNotice*>(place->suc());
    }
    refreshName();
    if (place != nullptr)
        precede(place);
    else
        into(SQS);
}

} // namespace sim
