#include <simulation/event_notice.h>
#include <simulation/process.h>
#include <simulation/time_text.h>

#include "context.h"
#include "fatal_error.h"
#include "notice_set.h"

#include <string>

namespace sim {

namespace {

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

// rank's definition: from the front, past every notice of an earlier time,
// and past those of an equal time unless prior.
EventNotice* scanPlace(Head& set, double t, bool prior)
{
    auto* place = static_cast<EventNotice*>(set.first());
    while (place != nullptr && place->evtime() < t)
        place = static_cast<EventNotice*>(place->suc());
    if (!prior) {
        while (place != nullptr && place->evtime() == t)
            place = static_cast<EventNotice*>(place->suc());
    }
    return place;
}

} // namespace

EventNotice::EventNotice(double evtime, Process* proc)
    // refreshName below gives the notice its whole name.
    : Link(NameGivenLater{})
    , proc_(proc)
    , evtime_(evtime)
{
    refreshName();
}

EventNotice::EventNotice(OfProcess, Process* proc)
    : Link(NameGivenLater{})
    , proc_(proc)
    , evtime_(0)
{
    reserved_ = true;
}

EventNotice::~EventNotice()
{
    // A notice in a run's set leaves it through the set, which keeps its
    // index; any other list it leaves as any link does.
    if (detail::NoticeSet* set = detail::NoticeSet::of(owner()))
        set->remove(*this);
}

void EventNotice::operator delete(EventNotice* notice, std::destroying_delete_t)
{
    if (notice->reserved_) {
        std::string reason = notice->getName() + " was deleted, but it belongs to " +
            (notice->proc_ != nullptr ? notice->proc_->getName() : std::string("its process")) +
            " (a process owns its notices; cancel or passivate unschedules it)";
        detail::fatalError(reason.c_str());
    }
    // The whole object, whatever class derived from this one it is.
    void* whole = dynamic_cast<void*>(notice);
    notice->~EventNotice();
    ::operator delete(whole);
}

void EventNotice::composeName()
{
    // The time and the process's name as they are now, kept as values: the
    // text is written when someone reads it, and reads as it would have now.
    const DisplayName& processName = proc_ != nullptr ? proc_->displayName() : noProcessName;
    if (displayName().isComposedFrom(&writeNoticeName, processName))
        setDisplayNumber(evtime_);
    else
        setDisplayName(DisplayName::composedOver(&writeNoticeName, evtime_, processName));
    // A process watches its renames only for its own notices.
    followsProcess_ = reserved_;
}

void EventNotice::rank(bool prior)
{
    // A process's own notice is placed by the scheduling operations alone.
    if (reserved_)
        return;
    Head* set = detail::activeContext().set;
    // A run's set is closed: only the scheduling operations place notices in it.
    if (set != nullptr && set->isClosed())
        return;
    refreshName();
    if (set == nullptr)
        return;
    // The place that the scan from the front finds: directly before the
    // first notice of a later time (of an equal or later time when prior).
    EventNotice* place = scanPlace(*set, evtime_, prior);
    if (place != nullptr)
        precede(place);
    else
        into(set);
}

} // namespace sim
