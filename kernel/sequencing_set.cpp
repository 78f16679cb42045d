#include <simulation/event_notice.h>
#include <simulation/sequencing_set.h>

#include "context.h"
#include "fatal_error.h"
#include "notice_set.h"
#include "sequencing_index.h"

#include <atomic>
#include <vector>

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
    detail::Context& context = detail::activeContext();
    // A run's own set is read with no virtual call; a head installed by hand
    // may be of any class.
    if (context.notices != nullptr && context.set == context.notices)
        return context.notices->firstNotice();
    return static_cast<EventNotice*>(first(context.set));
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

NoticeSet::~NoticeSet()
{
    // The notices still in the set stay with their processes, in no list.
    index_.clear();
}

// rank's definition: from the front, past every notice of an earlier time,
// and past those of an equal time unless prior.
EventNotice* NoticeSet::scanPlace(double t, bool prior)
{
    auto* place = firstNotice();
    if (prior) {
        while (place != nullptr && place->evtime() < t)
            place = noticeAfter(*place);
    } else {
        while (place != nullptr && place->evtime() <= t)
            place = noticeAfter(*place);
    }
    return place;
}

void NoticeSet::afterShrink()
{
    if (count_ <= shortSet && !indexesEverySet()) {
        index_.clear();
        indexed_ = false;
    } else if (indexIsChecked()) {
        checkEntries();
    }
}

void NoticeSet::buildIndex()
{
    index_.clear();
    const EventNotice* before = nullptr;
    for (auto* n = firstNotice(); n != nullptr; n = noticeAfter(*n)) {
        if (before == nullptr || before->evtime_ != n->evtime_)
            index_.file(*n, n->evtime_, true);
        before = n;
    }
    indexed_ = true;
    if (indexIsChecked())
        checkEntries();
}

void NoticeSet::holdFirstByScan(EventNotice& notice, EventNotice& next, double to)
{
    // The scan from the front, once the notice has left, passes `next`
    // first: it may as well start behind it.
    EventNotice* place = noticeAfter(next);
    while (place != nullptr && place->evtime_ <= to)
        place = noticeAfter(*place);
    notice.leave();
    notice.evtime_ = to;
    notice.refreshName();
    if (place != nullptr)
        notice.enterBefore(*place, *this);
    else
        notice.enterLast(*this);
}

void NoticeSet::checkPlace(const EventNotice& notice, const EventNotice* place, bool prior) const
{
    // rank's definition: the scan from the front.
    const double t = notice.evtime();
    const auto* scan = static_cast<const EventNotice*>(first());
    while (scan != nullptr && (prior ? scan->evtime() < t : scan->evtime() <= t))
        scan = static_cast<const EventNotice*>(scan->suc());
    if (scan != place)
        fatalError("the sequencing set's index answered a place that the scan from the front does not");
}

void NoticeSet::checkEntries() const
{
    if (!indexed_)
        return;
    if (!index_.wellFormed())
        fatalError("the sequencing set's index is not well formed");
    // One entry for each time, naming the first notice of that time.
    std::vector<SequencingIndex::Entry> expected;
    for (const auto* n = static_cast<const EventNotice*>(first()); n != nullptr;
         n = static_cast<const EventNotice*>(n->suc())) {
        if (!expected.empty() && n->evtime() < expected.back().time)
            fatalError("the sequencing set is not in order of time");
        if (expected.empty() || expected.back().time != n->evtime())
            expected.push_back({n->evtime(), n});
    }
    std::vector<SequencingIndex::Entry> actual = index_.entries();
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i)
        same = actual[i].time == expected[i].time && actual[i].first == expected[i].first;
    if (!same)
        fatalError("the sequencing set's index does not name the first notice of each time");
}

} // namespace detail

} // namespace sim
