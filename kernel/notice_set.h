#pragma once

// The sequencing set of a run: the list of the run's event notices in order
// of time, closed to the plain list operations (Head::isClosed), so that only
// the scheduling operations change it, through the operations below. That
// keeps its invariants whatever a model does with the list: notices in order
// of time, and every notice in it the notice of its process.
//
// rank's place is found by the scan from the front while the set is short,
// and through an index (sequencing_index.h) once it is long: a scan past a
// few dozen notices costs more than keeping the index. The index is built
// from the set when it grows beyond longestScan notices and dropped when
// it is down to shortSet; the gap keeps a set whose size hovers near one
// bound from building and dropping it in turn.

#include <simulation/event_notice.h>
#include <simulation/head.h>

#include <typeinfo>

#include "sequencing_index.h"

namespace sim::detail {

// The notice after `n` in its list, or none: Link's own suc(), called with no
// virtual call (a notice of the kernel's never overrides it).
inline EventNotice* noticeAfter(const EventNotice& n)
{
    return static_cast<EventNotice*>(const_cast<Link*>(n.Link::suc()));
}

class NoticeSet final : public Head {
public:
    NoticeSet() { closeToListOperations(); }
    ~NoticeSet() override;

    // Whether `list` is a run's sequencing set.
    static NoticeSet* of(Head* list)
    {
        return list != nullptr && list->isClosed() && typeid(*list) == typeid(NoticeSet) ? static_cast<NoticeSet*>(list)
                                                                                         : nullptr;
    }

    // Nothing enters by the plain list operations.
    bool admits(const Link&) const override { return false; }

    EventNotice* firstNotice() { return static_cast<EventNotice*>(first()); }

    // rank(prior) of a notice that is in no list, at its time: its name is
    // refreshed, and it goes directly before the first notice of a later
    // time (of an equal or later time when prior), or last.
    void rank(EventNotice& notice, bool prior);
    // Links `notice` (in no list, at other's time) directly before or after
    // `other`, a notice in this set, with no comparison of times.
    void linkBeside(EventNotice& notice, EventNotice& other, bool after);
    // Takes a notice of this set out.
    void remove(EventNotice& notice);
    // hold(t) of the first notice: it moves t later, behind every notice due
    // up to and including its new time; its name shows the new time.
    void holdFirst(EventNotice& notice, double t);

    // Whether the set keeps its index now, and the index (for tests).
    bool indexed() const { return indexed_; }
    const SequencingIndex& index() const { return index_; }
    static constexpr std::size_t longestScan = 32;
    static constexpr std::size_t shortSet = 8;

private:
    // After a notice was linked in: counted, and the index built once the
    // set is long.
    void added();
    // The index made anew from the set.
    void buildIndex();
    // remove's end when the set has shrunk to short (the index goes) or
    // the index is checked.
    void afterShrink();
    // rank's place by the scan from the front, for a set without index.
    EventNotice* scanPlace(double t, bool prior);
    // holdFirst of a notice that goes behind `next` in a set without index.
    void holdFirstByScan(EventNotice& notice, EventNotice& next, double to);
    // With the test seam on (checkIndexForTesting): the place answered for
    // `notice` against the scan from the front; the index's form, and its
    // entries against the set's notices, after each change.
    void checkPlace(const EventNotice& notice, const EventNotice* place, bool prior) const;
    void checkEntries() const;

    SequencingIndex index_;
    std::size_t count_ = 0;
    bool indexed_ = false;
};

// rank, linkBeside, remove and holdFirst are inline: a hold makes them on its own stack,
// which on fibers is cold (each process has its own), so that one frame for
// the whole hold touches fewer of its lines than a chain of calls would.

inline void NoticeSet::added()
{
    ++count_;
    if (!indexed_ && (count_ > longestScan || indexesEverySet())) [[unlikely]]
        buildIndex();
    else if (indexed_ && indexIsChecked()) [[unlikely]]
        checkEntries();
}

inline void NoticeSet::rank(EventNotice& notice, bool prior)
{
    notice.refreshName();
    const double t = notice.evtime_;
    EventNotice* place = indexed_ ? index_.file(notice, t, prior) : scanPlace(t, prior);
    if (indexed_ && indexIsChecked()) [[unlikely]]
        checkPlace(notice, place, prior);
    if (place != nullptr)
        notice.enterBefore(*place, *this);
    else
        notice.enterLast(*this);
    added();
}

inline void NoticeSet::linkBeside(EventNotice& notice, EventNotice& other, bool after)
{
    notice.refreshName();
    if (after) {
        notice.enterAfter(other, *this);
    } else {
        if (indexed_)
            index_.linkedBefore(notice, other);
        notice.enterBefore(other, *this);
    }
    added();
}

inline void NoticeSet::remove(EventNotice& notice)
{
    if (indexed_)
        index_.leaving(notice, notice.evtime_, noticeAfter(notice));
    notice.leave();
    --count_;
    if (indexed_ && (count_ <= shortSet || indexIsChecked())) [[unlikely]]
        afterShrink();
}

inline void NoticeSet::holdFirst(EventNotice& notice, double t)
{
    const double from = notice.evtime_;
    const double to = from + t;
    EventNotice* next = noticeAfter(notice);
    if (next != nullptr && next->evtime_ <= to) {
        // Behind every notice due up to and including the new time.
        if (!indexed_) {
            holdFirstByScan(notice, *next, to);
            return;
        }
        remove(notice);
        notice.evtime_ = to;
        rank(notice, false);
        return;
    }
    // Nothing else is due by then: the notice keeps its place.
    if (indexed_ && !index_.retimeFirst(from, to)) {
        index_.leaving(notice, from, next);
        index_.file(notice, to, false);
    }
    notice.evtime_ = to;
    notice.refreshName();
    if (indexed_ && indexIsChecked()) [[unlikely]]
        checkEntries();
}

} // namespace sim::detail
