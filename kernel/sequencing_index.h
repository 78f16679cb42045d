#pragma once

// An index of the sequencing set for rank: for each distinct time in the set,
// the first notice of that time in link order, in a balanced tree by time. It
// finds the place that rank's scan from the front would find in O(log N).
// A short set has no index: there the scan itself is cheaper. The index is
// built when a scan would pass more than a few dozen notices, and dropped
// when the set is down to a handful.
//
// The index is a cache beside the list, never the truth. A link put into the
// set by anything but rank (the plain list operations on the set's head, say)
// shows in the head's insertion count, and the index is rebuilt from the list
// before its next answer; a set that is then not in order of time gets no
// index, and the scan answers. Every answer is also checked against the list
// before it is used, and a wrong one rebuilds the index. Within a set in order
// of time, which the kernel's operations always keep, the answer is exactly
// the notice the scan stops at; for a time that is not a number, or a set
// with one, the scan itself answers.
//
// The kernel tells the index of every notice it links into the set and of
// every notice that leaves the set or changes its time; a notice always
// tells it when it is destroyed, so the index never keeps a destroyed notice.

namespace sim {

class EventNotice;

namespace detail {

class Context;

// Each simulation's context (context.h) keeps the index of its own set.

// The notice that a notice of time t goes directly before, for rank(prior),
// or none for the end of the set. The set must exist.
EventNotice* rankPlace(Context& context, double t, bool prior);

// After `notice` has been linked into the sequencing set.
void noticeEntered(Context& context, EventNotice& notice);
// After the kernel has put `notice` into the set (rank, or an activation
// before or after another notice): noticeEntered, and the insertion is one
// that the index knows of.
void noticeInserted(Context& context, EventNotice& notice);

// Before `notice` leaves the set (while it is still linked), before its time
// changes, and when it is destroyed.
void noticeLeaving(Context& context, EventNotice& notice);

// A test seam: while on, no set counts as short, so the index is kept at
// every size and tests of small models exercise it. Off by default.
void indexEverySetForTesting(bool on);
bool indexesEverySet();

} // namespace detail
} // namespace sim
