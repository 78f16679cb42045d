#include "sequencing_index.h"

#include "fatal_error.h"

#include <simulation/event_notice.h>

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sim::detail {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

void indexEverySetForTesting(bool on)
{
    indexEverySet.store(on, std::memory_order_relaxed);
}

void checkIndexForTesting(bool on)
{
    indexChecked.store(on, std::memory_order_relaxed);
}

namespace {

// The number of times below t among a node's times: the slot of the first
// time at or after t. Every slot is compared, the slots beyond the count too
// (they hold +infinity, below no time): the comparisons do not depend on one
// another: they go two at a time in vector registers (SSE2, where the
// target has it) with no branch, and every line of the array is asked for
// at once. A halving search reads fewer times but one after another, each
// load waiting for the one before, with a branch (or the wait) at every
// step: where a new time falls is as likely one way as the other each time.
template <bool orEqual, std::size_t capacity>
int countUpTo(const double (&keys)[capacity], double t)
{
#if defined(__SSE2__)
    // Two times to a comparison; a true one gives all ones, minus one as an
    // integer, so that subtracting it counts it.
    static_assert(capacity % 2 == 0);
    const __m128d bound = _mm_set1_pd(t);
    __m128i count = _mm_setzero_si128();
    for (std::size_t i = 0; i < capacity; i += 2) {
        const __m128d pair = _mm_loadu_pd(keys + i);
        const __m128d hit = orEqual ? _mm_cmple_pd(pair, bound) : _mm_cmplt_pd(pair, bound);
        count = _mm_sub_epi64(count, _mm_castpd_si128(hit));
    }
    count = _mm_add_epi64(count, _mm_unpackhi_epi64(count, count));
    return _mm_cvtsi128_si32(count);
#else
    int hits = 0;
    for (double key : keys)
        hits += (orEqual ? key <= t : key < t) ? 1 : 0;
    return hits;
#endif
}

template <std::size_t capacity>
int countBelow(const double (&times)[capacity], double t)
{
    return countUpTo<false>(times, t);
}

// The child of an inner node of `count` children that holds t: the number of
// its separators at or below t, counted in the same way.
template <std::size_t capacity>
int childFor(const double (&separators)[capacity], int count, double t)
{
    // An infinite t is at or below the padding too: it goes to the last
    // child. Any other is below the padding, so the count stops short of it
    // with no look at the node's count.
    if (t == std::numeric_limits<double>::infinity()) [[unlikely]]
        return count - 1;
    return countUpTo<true>(separators, t);
}

} // namespace

SequencingIndex::~SequencingIndex()
{
    if (root_ != nullptr)
        freeTree(root_);
    while (spareLeaves_ != nullptr) {
        Leaf* leaf = spareLeaves_;
        spareLeaves_ = leaf->next;
        delete leaf;
    }
    while (spareInners_ != nullptr) {
        Inner* inner = spareInners_;
        spareInners_ = static_cast<Inner*>(inner->children[0]);
        delete inner;
    }
}

SequencingIndex::Leaf* SequencingIndex::newLeaf()
{
    Leaf* leaf = spareLeaves_;
    if (leaf != nullptr)
        spareLeaves_ = leaf->next;
    else
        leaf = new Leaf;
    leaf->leaf = true;
    leaf->count = 0;
    for (double& t : leaf->times)
        t = infinity;
    for (EventNotice*& n : leaf->firsts)
        n = nullptr;
    leaf->next = nullptr;
    leaf->prev = nullptr;
    return leaf;
}

SequencingIndex::Inner* SequencingIndex::newInner()
{
    Inner* inner = spareInners_;
    if (inner != nullptr)
        spareInners_ = static_cast<Inner*>(inner->children[0]);
    else
        inner = new Inner;
    inner->leaf = false;
    inner->count = 0;
    for (double& s : inner->separators)
        s = infinity;
    for (Node*& c : inner->children)
        c = nullptr;
    return inner;
}

void SequencingIndex::freeNode(Node* node)
{
    if (node->leaf) {
        auto* leaf = static_cast<Leaf*>(node);
        leaf->next = spareLeaves_;
        spareLeaves_ = leaf;
    } else {
        auto* inner = static_cast<Inner*>(node);
        inner->children[0] = spareInners_;
        spareInners_ = inner;
    }
}

void SequencingIndex::freeTree(Node* node)
{
    if (!node->leaf) {
        auto* inner = static_cast<Inner*>(node);
        for (int i = 0; i < inner->count; ++i)
            freeTree(inner->children[i]);
    }
    freeNode(node);
}

void SequencingIndex::clear()
{
    if (root_ != nullptr)
        freeTree(root_);
    root_ = nullptr;
    firstLeaf_ = nullptr;
    front_ = 0;
    size_ = 0;
    height_ = 0;
}

void SequencingIndex::compactFirst()
{
    Leaf* leaf = firstLeaf_;
    const int from = front_;
    if (from == 0)
        return;
    for (int i = from; i < leaf->count; ++i) {
        leaf->times[i - from] = leaf->times[i];
        leaf->firsts[i - from] = leaf->firsts[i];
    }
    for (int i = leaf->count - from; i < leafCapacity; ++i) {
        leaf->times[i] = infinity;
        leaf->firsts[i] = nullptr;
    }
    leaf->count = static_cast<std::uint16_t>(leaf->count - from);
    front_ = 0;
}

SequencingIndex::Leaf* SequencingIndex::leafFor(double t) const
{
    Node* node = root_;
    while (!node->leaf) {
        auto* inner = static_cast<Inner*>(node);
        node = inner->children[childFor(inner->separators, inner->count, t)];
    }
    return static_cast<Leaf*>(node);
}

void SequencingIndex::descend(double t, Path& path) const
{
    Node* node = root_;
    path.depth = 0;
    while (!node->leaf) {
        auto* inner = static_cast<Inner*>(node);
        int child = childFor(inner->separators, inner->count, t);
        path.steps[path.depth] = {inner, child};
        ++path.depth;
        node = inner->children[child];
    }
    path.leaf = static_cast<Leaf*>(node);
}

EventNotice* SequencingIndex::file(EventNotice& notice, double t, bool prior)
{
    if (root_ == nullptr) {
        firstLeaf_ = newLeaf();
        root_ = firstLeaf_;
        front_ = 0;
        height_ = 0;
    }
    Leaf* leaf = leafFor(t);
    // Never among the empty slots at the first leaf's front (a set holds no
    // time of -infinity; this keeps the slots sound if one came).
    int at = std::max(countBelow(leaf->times, t), begin(leaf));
    // The entries after the leaf's own are under the next leaf: every time
    // there is at or after the separator that bounds this leaf, above t.
    auto entryAfter = [&](int slot) -> EventNotice* {
        if (slot < leaf->count)
            return leaf->firsts[slot];
        return leaf->next != nullptr ? leaf->next->firsts[0] : nullptr;
    };
    if (at < leaf->count && leaf->times[at] == t) {
        if (!prior)
            return entryAfter(at + 1);
        EventNotice* place = leaf->firsts[at];
        leaf->firsts[at] = &notice;
        return place;
    }
    EventNotice* place = entryAfter(at);
    ++size_;
    if (leaf == firstLeaf_ && at == front_ && front_ > 0) {
        // Before every entry: into the empty slot at the front.
        --front_;
        leaf->times[front_] = t;
        leaf->firsts[front_] = &notice;
        return place;
    }
    if (leaf->count == leafCapacity && leaf == firstLeaf_ && front_ > 0) {
        at -= front_;
        compactFirst();
    }
    if (leaf->count < leafCapacity) {
        for (int i = leaf->count; i > at; --i) {
            leaf->times[i] = leaf->times[i - 1];
            leaf->firsts[i] = leaf->firsts[i - 1];
        }
        leaf->times[at] = t;
        leaf->firsts[at] = &notice;
        ++leaf->count;
        return place;
    }
    split(at, t, notice);
    return place;
}

void SequencingIndex::split(int at, double t, EventNotice& notice)
{
    Path path;
    descend(t, path);
    Leaf* leaf = path.leaf;
    // The capacity and the new entry are shared out between this leaf and a
    // new one to its right, in place: the entries in order with the new one
    // at `at` are entries 0 to leafCapacity, of which the first `kept` stay.
    // No copy of them is made on the caller's stack (on fibers a process's
    // own, and cold).
    constexpr int kept = (leafCapacity + 1) / 2;
    Leaf* right = newLeaf();
    for (int i = kept; i <= leafCapacity; ++i) {
        const int from = i < at ? i : i - 1;
        right->times[i - kept] = i == at ? t : leaf->times[from];
        right->firsts[i - kept] = i == at ? &notice : leaf->firsts[from];
    }
    if (at < kept) {
        for (int i = kept - 1; i > at; --i) {
            leaf->times[i] = leaf->times[i - 1];
            leaf->firsts[i] = leaf->firsts[i - 1];
        }
        leaf->times[at] = t;
        leaf->firsts[at] = &notice;
    }
    for (int i = kept; i < leafCapacity; ++i) {
        leaf->times[i] = infinity;
        leaf->firsts[i] = nullptr;
    }
    leaf->count = static_cast<std::uint16_t>(kept);
    right->count = static_cast<std::uint16_t>(leafCapacity + 1 - kept);
    right->next = leaf->next;
    if (right->next != nullptr)
        right->next->prev = right;
    right->prev = leaf;
    leaf->next = right;
    insertChild(path, path.depth - 1, right->times[0], right);
}

void SequencingIndex::insertChild(Path& path, int level, double separator, Node* child)
{
    if (level < 0) {
        // The root itself was split: a new root above both halves.
        if (height_ + 1 >= Path::deepest)
            fatalError("the sequencing set's index grew deeper than it can search");
        Inner* top = newInner();
        top->children[0] = root_;
        top->children[1] = child;
        top->separators[0] = separator;
        top->count = 2;
        root_ = top;
        ++height_;
        return;
    }
    Inner* inner = path.steps[level].inner;
    const int at = path.steps[level].child + 1;
    if (inner->count < innerCapacity) {
        for (int i = inner->count; i > at; --i) {
            inner->children[i] = inner->children[i - 1];
            inner->separators[i - 1] = inner->separators[i - 2];
        }
        inner->children[at] = child;
        inner->separators[at - 1] = separator;
        ++inner->count;
        return;
    }
    // innerCapacity + 1 children and innerCapacity separators, the new ones in.
    Node* children[innerCapacity + 1];
    double separators[innerCapacity];
    for (int i = 0, from = 0; i <= innerCapacity; ++i) {
        if (i == at) {
            children[i] = child;
        } else {
            children[i] = inner->children[from];
            ++from;
        }
    }
    for (int i = 0, from = 0; i < innerCapacity; ++i) {
        if (i == at - 1) {
            separators[i] = separator;
        } else {
            separators[i] = inner->separators[from];
            ++from;
        }
    }
    // The left node keeps `kept` children; the separator between the halves
    // goes up to the parent.
    constexpr int kept = (innerCapacity + 1) / 2;
    Inner* right = newInner();
    for (int i = 0; i <= innerCapacity; ++i) {
        if (i < kept)
            inner->children[i] = children[i];
        else
            right->children[i - kept] = children[i];
    }
    for (int i = 0; i < innerCapacity; ++i) {
        if (i < kept - 1)
            inner->separators[i] = separators[i];
        else if (i >= kept)
            right->separators[i - kept] = separators[i];
    }
    for (int i = kept; i < innerCapacity; ++i)
        inner->children[i] = nullptr;
    for (int i = kept - 1; i < innerCapacity; ++i)
        inner->separators[i] = infinity;
    inner->count = static_cast<std::uint16_t>(kept);
    right->count = static_cast<std::uint16_t>(innerCapacity + 1 - kept);
    insertChild(path, level - 1, separators[kept - 1], right);
}

inline void SequencingIndex::eraseAt(Leaf* leaf, int at)
{
    const int from = begin(leaf);
    if (leaf->count - from == 1 && leaf != root_) {
        --size_;
        removeLeaf(leaf->times[at]);
        return;
    }
    --size_;
    if (leaf == firstLeaf_ && at == from) {
        // The first entry leaves a slot at the front; the rest stay.
        leaf->times[at] = -infinity;
        leaf->firsts[at] = nullptr;
        if (++front_ == leaf->count) {
            // The root leaf, emptied: every slot padding again.
            for (int i = 0; i < leaf->count; ++i)
                leaf->times[i] = infinity;
            leaf->count = 0;
            front_ = 0;
        }
        return;
    }
    for (int i = at + 1; i < leaf->count; ++i) {
        leaf->times[i - 1] = leaf->times[i];
        leaf->firsts[i - 1] = leaf->firsts[i];
    }
    --leaf->count;
    leaf->times[leaf->count] = infinity;
    leaf->firsts[leaf->count] = nullptr;
}

void SequencingIndex::removeLeaf(double t)
{
    Path path;
    descend(t, path);
    Leaf* leaf = path.leaf;
    if (leaf->prev != nullptr) {
        leaf->prev->next = leaf->next;
    } else {
        firstLeaf_ = leaf->next;
        front_ = 0;
    }
    if (leaf->next != nullptr)
        leaf->next->prev = leaf->prev;
    freeNode(leaf);
    removeChild(path, path.depth - 1);
}

void SequencingIndex::removeChild(Path& path, int level)
{
    Inner* inner = path.steps[level].inner;
    const int at = path.steps[level].child;
    for (int i = at + 1; i < inner->count; ++i)
        inner->children[i - 1] = inner->children[i];
    // The separator on the removed child's left goes (on its right for the
    // first child): the neighbour's range takes in the removed one's.
    const int separator = at > 0 ? at - 1 : 0;
    for (int i = separator + 1; i < inner->count - 1; ++i)
        inner->separators[i - 1] = inner->separators[i];
    --inner->count;
    inner->children[inner->count] = nullptr;
    if (inner->count > 0)
        inner->separators[inner->count - 1] = infinity;
    if (inner->count == 0) {
        freeNode(inner);
        if (level > 0) {
            removeChild(path, level - 1);
            return;
        }
        // Nothing is left: an empty leaf is the root again.
        firstLeaf_ = newLeaf();
        root_ = firstLeaf_;
        front_ = 0;
        height_ = 0;
        return;
    }
    // A root with one child gives way to it.
    while (!root_->leaf && static_cast<Inner*>(root_)->count == 1) {
        Node* only = static_cast<Inner*>(root_)->children[0];
        freeNode(root_);
        root_ = only;
        --height_;
    }
}

void SequencingIndex::linkedBefore(EventNotice& notice, const EventNotice& other)
{
    if (root_ == nullptr)
        return;
    const double t = other.evtime();
    Leaf* leaf = leafFor(t);
    const int at = countBelow(leaf->times, t);
    if (at < leaf->count && leaf->times[at] == t && leaf->firsts[at] == &other)
        leaf->firsts[at] = &notice;
}

void SequencingIndex::leaving(const EventNotice& notice, double t, EventNotice* next)
{
    if (root_ == nullptr)
        return;
    Leaf* leaf = firstLeaf_;
    int at = front_;
    if (at == leaf->count || leaf->times[at] != t) {
        // A time of the first leaf is found there, with no descent, by a
        // scan from the front (as a rule the notice after the first, so that
        // the scan's branches are foreseen); a later one below the root.
        if (leaf->count > 0 && !(leaf->times[leaf->count - 1] < t)) {
            while (leaf->times[at] < t)
                ++at;
        } else {
            leaf = leafFor(t);
            at = countBelow(leaf->times, t);
        }
        if (at == leaf->count || leaf->times[at] != t)
            return;
    }
    if (leaf->firsts[at] != &notice)
        return;
    if (next != nullptr && next->evtime() == t) {
        leaf->firsts[at] = next;
        return;
    }
    eraseAt(leaf, at);
}

bool SequencingIndex::retimeFirst(double from, double to)
{
    Leaf* first = firstLeaf_;
    const int at = front_;
    if (first == nullptr || first->count == at || first->times[at] != from)
        return false;
    // The time must stay below the entry after it; alone in a leaf under a
    // parent, it must also stay below the separator that bounds the leaf,
    // which only the removal and the filing anew look at.
    if (first->count - at >= 2 ? first->times[at + 1] > to : height_ == 0) {
        first->times[at] = to;
        return true;
    }
    return false;
}

std::vector<SequencingIndex::Entry> SequencingIndex::entries() const
{
    std::vector<Entry> all;
    for (const Leaf* leaf = firstLeaf_; leaf != nullptr; leaf = leaf->next) {
        for (int i = begin(leaf); i < leaf->count; ++i)
            all.push_back({leaf->times[i], leaf->firsts[i]});
    }
    return all;
}

bool SequencingIndex::checkNode(const Node* node, double low, double high, const Leaf*& previous,
    std::size_t& count) const
{
    if (node->leaf) {
        const auto* leaf = static_cast<const Leaf*>(node);
        const int from = begin(leaf);
        if (leaf->count > leafCapacity || from > leaf->count || (leaf->count == from && node != root_))
            return false;
        if (leaf == firstLeaf_ && front_ > 0 && front_ == leaf->count)
            return false; // an emptied first leaf keeps no empty slots
        if (leaf->prev != previous || (previous != nullptr && previous->next != leaf))
            return false;
        if (previous == nullptr && firstLeaf_ != leaf)
            return false;
        for (int i = 0; i < leafCapacity; ++i) {
            const double t = leaf->times[i];
            if (i < from) {
                if (t != -infinity || leaf->firsts[i] != nullptr)
                    return false;
                continue;
            }
            if (i >= leaf->count) {
                if (t != infinity || leaf->firsts[i] != nullptr)
                    return false;
                continue;
            }
            if (!(t >= low && t < high) && !(t == infinity && high == infinity))
                return false;
            if (i > from && !(leaf->times[i - 1] < t))
                return false;
            if (leaf->firsts[i] == nullptr)
                return false;
        }
        count += static_cast<std::size_t>(leaf->count - from);
        previous = leaf;
        return true;
    }
    const auto* inner = static_cast<const Inner*>(node);
    if (inner->count < 1 || inner->count > innerCapacity)
        return false;
    for (int i = 0; i < innerCapacity; ++i) {
        const double s = inner->separators[i];
        if (i >= inner->count - 1) {
            if (s != infinity)
                return false;
        } else if (!(s > low && (s < high || high == infinity)) || (i > 0 && !(inner->separators[i - 1] < s))) {
            return false;
        }
    }
    for (int i = 0; i < inner->count; ++i) {
        const double from = i == 0 ? low : inner->separators[i - 1];
        const double to = i == inner->count - 1 ? high : inner->separators[i];
        if (!checkNode(inner->children[i], from, to, previous, count))
            return false;
    }
    return true;
}

bool SequencingIndex::wellFormed() const
{
    if (root_ == nullptr)
        return size_ == 0 && firstLeaf_ == nullptr;
    const Leaf* previous = nullptr;
    std::size_t count = 0;
    if (!checkNode(root_, -infinity, infinity, previous, count))
        return false;
    return count == size_ && (previous == nullptr || previous->next == nullptr);
}

} // namespace sim::detail
