#include <simulation/event_notice.h>
#include <simulation/sequencing_set.h>

#include "sequencing_index.h"

#include <atomic>
#include <map>

namespace sim {

Head* SQS = nullptr;

namespace {

// Read when a main block is made, on whichever thread makes it.
std::atomic<bool> newSetsTrack{true};

} // namespace

void setSequencingSetTracking(bool track)
{
    newSetsTrack.store(track, std::memory_order_relaxed);
}

bool sequencingSetTracking()
{
    return newSetsTrack.load(std::memory_order_relaxed);
}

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

namespace detail {

namespace {

struct Index {
    // The set that the entries describe; none when there is no usable index.
    const Head* set = nullptr;
    // For each time in the set, its first notice in link order.
    std::map<double, EventNotice*> firsts;
};

// Never destroyed: notices may be destroyed during the program's exit.
Index& theIndex()
{
    static Index* index = new Index;
    return *index;
}

EventNotice* noticeAfter(const EventNotice* notice)
{
    return static_cast<EventNotice*>(notice->suc());
}

// rank's definition: from the front, past every notice of an earlier time,
// and past those of an equal time unless prior.
EventNotice* scanPlace(double t, bool prior)
{
    EventNotice* place = firstNotice();
    while (place != nullptr && place->evtime() < t)
        place = noticeAfter(place);
    if (!prior) {
        while (place != nullptr && place->evtime() == t)
            place = noticeAfter(place);
    }
    return place;
}

// Whether a notice of time u lies beyond the place for time t.
bool beyond(double u, double t, bool prior)
{
    return prior ? u >= t : u > t;
}

// In a set in order of time, `place` is where the scan stops exactly when it
// lies beyond t and its predecessor does not (none: the last notice does not).
bool isPlace(const EventNotice* place, double t, bool prior)
{
    if (place == nullptr) {
        const auto* lastNotice = static_cast<const EventNotice*>(last(SQS));
        return lastNotice == nullptr || !beyond(lastNotice->evtime(), t, prior);
    }
    if (place->owner() != SQS || !beyond(place->evtime(), t, prior))
        return false;
    const auto* before = static_cast<const EventNotice*>(place->pred());
    return before == nullptr || !beyond(before->evtime(), t, prior);
}

void rebuild(Index& index)
{
    index.firsts.clear();
    index.set = SQS;
    const EventNotice* before = nullptr;
    for (EventNotice* notice = firstNotice(); notice != nullptr; notice = noticeAfter(notice)) {
        double t = notice->evtime();
        if (t != t) {
            // A time that does not compare: no order to index.
            index.firsts.clear();
            index.set = nullptr;
            return;
        }
        if (before == nullptr || before->evtime() != t)
            index.firsts.emplace(t, notice);
        before = notice;
    }
}

} // namespace

EventNotice* rankPlace(double t, bool prior)
{
    if (t != t)
        return scanPlace(t, prior);
    Index& index = theIndex();
    auto lookUp = [&](EventNotice*& place) {
        if (index.set != SQS)
            return false;
        auto entry = prior ? index.firsts.lower_bound(t) : index.firsts.upper_bound(t);
        place = entry == index.firsts.end() ? nullptr : entry->second;
        return isPlace(place, t, prior);
    };
    EventNotice* place = nullptr;
    if (lookUp(place))
        return place;
    rebuild(index);
    if (lookUp(place))
        return place;
    // Not in order of time (or a time that does not compare): the scan decides.
    return scanPlace(t, prior);
}

void noticeEntered(EventNotice& notice)
{
    Index& index = theIndex();
    if (index.set == nullptr || index.set != SQS || notice.owner() != SQS)
        return;
    double t = notice.evtime();
    if (t != t) {
        index.set = nullptr;
        return;
    }
    const auto* before = static_cast<const EventNotice*>(notice.pred());
    if (before == nullptr || before->evtime() != t)
        index.firsts[t] = &notice;
}

void noticeLeaving(EventNotice& notice)
{
    Index& index = theIndex();
    double t = notice.evtime();
    if (t != t)
        return;
    auto entry = index.firsts.find(t);
    if (entry == index.firsts.end() || entry->second != &notice)
        return;
    EventNotice* next = index.set == SQS && notice.owner() == SQS ? noticeAfter(&notice) : nullptr;
    if (next != nullptr && next->evtime() == t)
        entry->second = next;
    else
        index.firsts.erase(entry);
}

} // namespace detail

} // namespace sim
