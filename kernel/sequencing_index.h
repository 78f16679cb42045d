#pragma once

// The index of a sequencing set: for each distinct time in the set, the first
// notice of that time in link order, kept in a B+-tree whose nodes are small
// arrays (the times of a node side by side, then its notices or children),
// so that finding a time reads a few cache lines per level instead of one
// scattered tree node per comparison.
//
// The set is closed to the plain list operations, so the kernel makes every
// change to it and tells the index of each: the index is exact, and the
// place it answers for a notice is exactly where rank's scan from the front
// would stop (before the first notice of a later time, or of an equal or
// later one when prior). The set never holds a time that does not compare.
//
// Nodes that empty out are freed and kept for reuse; a node is only made when
// one fills up beyond its capacity, so a model in a steady state allocates
// nothing.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class EventNotice;

namespace detail {

class SequencingIndex {
public:
    SequencingIndex() = default;
    SequencingIndex(const SequencingIndex&) = delete;
    SequencingIndex& operator=(const SequencingIndex&) = delete;
    ~SequencingIndex();

    // Where a notice of time t goes among the notices of the set, ranked
    // with prior: the notice it goes directly before, or none for the end.
    // The index files `notice` there: as the entry of its time when it is
    // the first of it (a new time, or prior), else it leaves the entry alone.
    EventNotice* file(EventNotice& notice, double t, bool prior);

    // `notice` was linked directly before `other`, a notice of its own time
    // (an activation before another): it is the first of its time when
    // `other` was.
    void linkedBefore(EventNotice& notice, const EventNotice& other);

    // `notice` of time t leaves the set; `next` is the notice after it (none
    // at the end): when `notice` was the first of its time, `next` becomes
    // the entry when it has the same time, or the entry goes.
    void leaving(const EventNotice& notice, double t, EventNotice* next);

    // The first notice of the set moves from time `from` to the later time
    // `to` and keeps its place (nothing else is due up to `to`): the first
    // entry is given the new time where it stands, when its node allows it.
    // Answers false, changing nothing, when it does not: then leaving and
    // file do it.
    bool retimeFirst(double from, double to);

    // Forgets every entry, keeping the nodes for reuse.
    void clear();

    // For tests: the entries in order, and whether the tree is well formed
    // (every node in order and within the bounds its parents give it, the
    // leaves chained in order, the count right).
    struct Entry {
        double time;
        const EventNotice* first;
    };
    std::vector<Entry> entries() const;
    bool wellFormed() const;
    std::size_t size() const { return size_; }
    // Inner levels above the leaves.
    int height() const { return height_; }

    // Entries per leaf and children per inner node.
    static constexpr int leafCapacity = 16;
    static constexpr int innerCapacity = 16;

private:
    struct Inner;
    struct Leaf;
    struct Node {
        bool leaf;
        std::uint16_t count; // entries of a leaf, children of an inner node
    };
    struct Leaf : Node {
        // The times in order, then +infinity in the slots beyond count, so
        // that a search compares whole arrays with no test of the count. In
        // the first leaf the entries begin at front_: the slots before it,
        // left by entries that went from the front, hold -infinity.
        double times[leafCapacity];
        EventNotice* firsts[leafCapacity];
        Leaf* next;
        Leaf* prev;
    };
    struct Inner : Node {
        // separators[i] divides children[i] from children[i + 1]: every time
        // under children[i + 1] is at least separators[i], every time under
        // children[i] is below it. +infinity beyond count - 1 (the last slot
        // is always padding: one separator fewer than children).
        double separators[innerCapacity];
        Node* children[innerCapacity];
    };
    // The nodes from the root down to a leaf, and the child taken at each:
    // recorded only for a change of the tree's shape (a split, or a leaf
    // that empties), so that the common changes write nothing more on the
    // caller's stack, which on fibers is a stack of its own per process.
    struct Path {
        static constexpr int deepest = 24;
        struct Step {
            Inner* inner;
            int child;
        };
        int depth = 0;
        Leaf* leaf = nullptr;
        Step steps[deepest];
    };

    // The leaf that holds t or would hold it.
    Leaf* leafFor(double t) const;
    // The slot where a leaf's entries begin: front_ for the first leaf.
    int begin(const Leaf* leaf) const { return leaf == firstLeaf_ ? front_ : 0; }
    // Moves the first leaf's entries back to its first slot.
    void compactFirst();
    // The same, recording the way down.
    void descend(double t, Path& path) const;
    // Inserts (t, notice) at slot `at` of the leaf that holds t, which is
    // full. Out of line, with the path it records: the common changes keep
    // a small frame.
    [[gnu::noinline]] void split(int at, double t, EventNotice& notice);
    // Removes the entry at slot `at` of the leaf. Inline in its callers, so
    // that the common changes add no frame to the caller's stack.
    [[gnu::always_inline]] inline void eraseAt(Leaf* leaf, int at);
    // Takes the leaf that holds t (its one entry, just erased) out of the
    // tree; out of line, as split.
    [[gnu::noinline]] void removeLeaf(double t);
    // Puts `child` at position `at` of the inner node at path level `level`
    // (or above a root that was split), with `separator` before it.
    void insertChild(Path& path, int level, double separator, Node* child);
    // Removes the child at the path's position from the inner node at `level`.
    void removeChild(Path& path, int level);

    Leaf* newLeaf();
    Inner* newInner();
    void freeNode(Node* node);
    void freeTree(Node* node);
    bool checkNode(const Node* node, double low, double high, const Leaf*& previous, std::size_t& count) const;

    Node* root_ = nullptr;
    Leaf* firstLeaf_ = nullptr;
    // The slots of the first leaf left empty at its front: the first entry
    // to leave (as a rule, the first notice of the set) leaves a slot there
    // instead of moving the rest.
    int front_ = 0;
    std::size_t size_ = 0;
    int height_ = 0; // inner levels above the leaves
    // Freed nodes, kept for reuse (chained through their first child or next).
    Leaf* spareLeaves_ = nullptr;
    Inner* spareInners_ = nullptr;
};

// Test seams, off by default. While the first is on, no set counts as short:
// every sequencing set keeps its index at every size, so that tests of small
// models exercise it. While the second is on, every answer of an index is
// checked against the scan from the front and the index against its set
// after each change; a difference ends the program with a message.
void indexEverySetForTesting(bool on);
void checkIndexForTesting(bool on);
inline std::atomic<bool> indexEverySet{false};
inline std::atomic<bool> indexChecked{false};
inline bool indexesEverySet()
{
    return indexEverySet.load(std::memory_order_relaxed);
}
inline bool indexIsChecked()
{
    return indexChecked.load(std::memory_order_relaxed);
}

} // namespace detail
} // namespace sim
