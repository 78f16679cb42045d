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

// "Event at <time text> on <process name>": written only when the name is read.
void writeNoticeName(std::string& out, double evtime, const std::string& processName)
{
    const std::string time = timeText(evtime);
    const char* const before = "Event at ";
    const char* const between = " on ";
    // One allocation at most, whatever the lengths.
    out.reserve(out.size() + std::char_traits<char>::length(before) + time.size() +
        std::char_traits<char>::length(between) + processName.size());
    out += before;
    out += time;
    out += between;
    out += processName;
}

// The name of a notice's process when it has none.
const DisplayName noProcessName;

} // namespace

EventNotice::EventNotice(double evtime, Process* proc)
    // refreshName below gives the notice its whole name.
    : Link(NameGivenLater{})
    , proc_(proc)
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
    // The time and the process's name as they are now, kept as values: the
    // text is written when someone reads it, and reads as it would have now.
    const DisplayName& processName = proc_ != nullptr ? proc_->displayName() : noProcessName;
    // Most often the process has kept its name since the last refresh: then
    // only the time changes, and the shared name is not taken again.
    if (displayName().isComposedFrom(&writeNoticeName, processName)) {
        setDisplayNumber(evtime_);
        return;
    }
    setDisplayName(DisplayName(&writeNoticeName, evtime_, processName.shared()));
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
    detail::noticeInserted(context, *this);
}

} // namespace sim
