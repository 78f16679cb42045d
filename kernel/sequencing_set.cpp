#include <simulation/event_notice.h>
#include <simulation/sequencing_set.h>

#include "context.h"
#include "sequencing_index.h"

#include <atomic>

namespace sim {

Head* SequencingSetName::get() const
{
    return detail::activeContext().set;
}

const SequencingSetName& SequencingSetName::operator=(Head* head) const
{
    if (detail::boundContext() == nullptr)
        detail::ownContext().set = head;
    return *this;
}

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
    return static_cast<EventNotice*>(first(detail::activeContext().set));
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

using Index = SequencingIndex;

EventNotice* noticeAfter(const EventNotice* notice)
{
    return static_cast<EventNotice*>(notice->suc());
}

// rank's definition: from the front, past every notice of an earlier time,
// and past those of an equal time unless prior.
EventNotice* scanPlace(const Head* set, double t, bool prior)
{
    auto* place = static_cast<EventNotice*>(first(set));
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
bool isPlace(const Head* set, const EventNotice* place, double t, bool prior)
{
    if (place == nullptr) {
        const auto* lastNotice = static_cast<const EventNotice*>(last(set));
        return lastNotice == nullptr || !beyond(lastNotice->evtime(), t, prior);
    }
    if (place->owner() != set || !beyond(place->evtime(), t, prior))
        return false;
    const auto* before = static_cast<const EventNotice*>(place->pred());
    return before == nullptr || !beyond(before->evtime(), t, prior);
}

// A short set is scanned rather than indexed: a scan of a few notices costs
// less than keeping a tree of their times. A scan that has passed this many
// notices without finding the place gives up and turns the index on...
constexpr int longestScan = 32;
// ...and the index is dropped again once the set holds no more notices than
// this; the gap between the two keeps a set whose size hovers near one of
// them from building and dropping the index in turn.
constexpr int shortSet = 8;

std::atomic<bool> indexEverySet{false};

// Whether the set holds at most shortSet notices; walks no further.
bool isShort(const Head* set)
{
    if (indexEverySet.load(std::memory_order_relaxed))
        return false;
    int seen = 0;
    for (Link* l = first(set); l != nullptr; l = l->suc()) {
        if (++seen > shortSet)
            return false;
    }
    return true;
}

// scanPlace, passing at most longestScan notices; answers false when it gave
// up before finding the place.
bool shortScan(const Head* set, double t, bool prior, EventNotice*& place)
{
    int left = longestScan;
    place = static_cast<EventNotice*>(first(set));
    while (place != nullptr && place->evtime() < t) {
        if (--left < 0)
            return false;
        place = noticeAfter(place);
    }
    if (!prior) {
        while (place != nullptr && place->evtime() == t) {
            if (--left < 0)
                return false;
            place = noticeAfter(place);
        }
    }
    return true;
}

void dropIndex(Index& index)
{
    index.firsts.clear();
    index.lastPlace = index.firsts.end();
    index.set = nullptr;
}

void rebuild(Index& index, const Head* set)
{
    index.firsts.clear();
    index.lastPlace = index.firsts.end();
    index.set = set;
    index.insertionsSeen = set->insertionCount();
    const EventNotice* before = nullptr;
    for (auto* notice = static_cast<EventNotice*>(first(set)); notice != nullptr; notice = noticeAfter(notice)) {
        double t = notice->evtime();
        if (t != t || (before != nullptr && t < before->evtime())) {
            // A time that does not compare, or notices out of order (put so
            // by plain list operations): no order to index, and only the scan
            // from the front finds rank's place.
            dropIndex(index);
            return;
        }
        if (before == nullptr || before->evtime() != t)
            index.firsts.emplace(t, notice);
        before = notice;
    }
}

// Makes `notice` the entry for time t, in the spare node when there is one.
// A notice just placed by rank goes directly before the entry the lookup
// answered with, so that entry is the hint; a wrong hint only costs the
// search that no hint would.
void fileFirst(Index& index, double t, EventNotice& notice)
{
    auto hint = index.lastPlace;
    index.lastPlace = index.firsts.end();
    if (index.spare.empty()) {
        index.firsts.emplace_hint(hint, t, &notice)->second = &notice;
        return;
    }
    index.spare.key() = t;
    index.spare.mapped() = &notice;
    // When an entry of that time was there already, the node stays spare
    // and the entry now names the notice.
    index.firsts.insert(hint, std::move(index.spare))->second = &notice;
}

} // namespace

void indexEverySetForTesting(bool on)
{
    indexEverySet.store(on, std::memory_order_relaxed);
}

bool indexesEverySet()
{
    return indexEverySet.load(std::memory_order_relaxed);
}

EventNotice* rankPlace(Context& context, double t, bool prior)
{
    const Head* set = context.set;
    if (t != t)
        return scanPlace(set, t, prior);
    Index& index = context.index;
    if (index.set != set && !indexEverySet.load(std::memory_order_relaxed)) {
        // No index in use: the set is short, or has been changed behind the
        // index's back; a scan that finds the place soon decides.
        EventNotice* place = nullptr;
        if (shortScan(set, t, prior, place))
            return place;
    }
    auto lookUp = [&](EventNotice*& place) {
        if (index.set != set || set->insertionCount() != index.insertionsSeen)
            return false;
        auto entry = prior ? index.firsts.lower_bound(t) : index.firsts.upper_bound(t);
        place = entry == index.firsts.end() ? nullptr : entry->second;
        index.lastPlace = entry;
        return isPlace(set, place, t, prior);
    };
    EventNotice* place = nullptr;
    if (lookUp(place))
        return place;
    rebuild(index, set);
    if (lookUp(place))
        return place;
    // Not in order of time (or a time that does not compare): the scan decides.
    return scanPlace(set, t, prior);
}

void noticeInserted(Context& context, EventNotice& notice)
{
    // When the index knew every insertion but this one, it knows this one
    // too now; otherwise it stays behind, to be rebuilt before its next use.
    Index& index = context.index;
    const Head* set = context.set;
    if (index.set != nullptr && index.set == set && set->insertionCount() == index.insertionsSeen + 1)
        index.insertionsSeen = set->insertionCount();
    noticeEntered(context, notice);
}

void noticeEntered(Context& context, EventNotice& notice)
{
    Index& index = context.index;
    const Head* set = context.set;
    if (index.set == nullptr || index.set != set || notice.owner() != set)
        return;
    double t = notice.evtime();
    if (t != t) {
        index.set = nullptr;
        return;
    }
    const auto* before = static_cast<const EventNotice*>(notice.pred());
    if (before == nullptr || before->evtime() != t)
        fileFirst(index, t, notice);
}

void noticeLeaving(Context& context, EventNotice& notice)
{
    Index& index = context.index;
    double t = notice.evtime();
    if (t != t)
        return;
    // The notice that leaves is most often the first of the set, whose
    // entry is the first one.
    auto entry = !index.firsts.empty() && index.firsts.begin()->first == t ? index.firsts.begin() : index.firsts.find(t);
    if (entry == index.firsts.end() || entry->second != &notice)
        return;
    const Head* set = context.set;
    EventNotice* next = index.set == set && notice.owner() == set ? noticeAfter(&notice) : nullptr;
    if (next != nullptr && next->evtime() == t)
        entry->second = next;
    else {
        index.lastPlace = index.firsts.end();
        index.spare = index.firsts.extract(entry);
        if (index.firsts.size() <= static_cast<std::size_t>(shortSet) && isShort(set))
            dropIndex(index);
    }
}

} // namespace detail

} // namespace sim
