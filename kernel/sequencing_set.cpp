#include <simulation/event_notice.h>
#include <simulation/sequencing_set.h>

namespace sim {

Head* SQS = nullptr;

EventNotice* firstNotice()
{
    return static_cast<EventNotice*>(first(SQS));
}

Process* current()
{
    EventNotice* notice = firstNotice();
    return notice == nullptr ? nullptr : notice->proc();
}

double time()
{
    EventNotice* notice = firstNotice();
    return notice == nullptr ? 0.0 : notice->evtime();
}

} // namespace sim
