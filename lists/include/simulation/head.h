#pragma once

#include <simulation/config.h>

#include <simulation/link.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// The head of a circular two-way list. Following suc() from the head visits the
// elements first to last.
//
// The head keeps a content text of its elements' names, joined by " | ", as
// they were at the list's last insertion or removal while tracking is on. The
// text costs nothing until it is read: a change only marks it due, and
// content() writes it out at the first read after the change. A link renamed
// while the text is due keeps its former name for it, so that the text reads
// exactly as if it had been rebuilt at the change itself.
class Head : public Linkage {
public:
    // An empty list, named "Head <address>" (written out only when read).
    Head();
    // Destroying a head does not destroy its elements; they are left in no list.
    ~Head() override;

    // The last element, or none for an empty list. pred() and suc() answer
    // the last and the first element, const through a const head.
    const Link* pred() const override;
    // The first element, or none for an empty list.
    const Link* suc() const override;
    // The last element, or none; non-const through a non-const head.
    Link* pred() { return const_cast<Link*>(std::as_const(*this).pred()); }
    // The first element, or none; non-const through a non-const head.
    Link* suc() { return const_cast<Link*>(std::as_const(*this).suc()); }
    // Always true: a head is the list itself, not one of its elements.
    bool isHead() const override { return true; }

    // The first element, or none for an empty list (as suc()).
    const Link* first() const { return suc(); }
    // The first element, or none; non-const through a non-const head.
    Link* first() { return suc(); }
    // The last element, or none for an empty list (as pred()).
    const Link* last() const { return pred(); }
    // The last element, or none; non-const through a non-const head.
    Link* last() { return pred(); }
    // Whether the list has no element.
    bool empty() const { return sucLink_ == this; }
    // The number of elements. It walks the list: the cost grows with its
    // length.
    int cardinal() const;
    // Takes every element out of the list, first element first. Does nothing
    // to a closed list.
    void clear();

    // While tracking is on, makes content the elements' names as they are now;
    // answers content either way.
    const std::string& refreshContent();
    // Switches the tracking on or off; takes nothing from the names as they
    // are now. Switched off, the text keeps what it read at that moment (the
    // text of the last change), whatever the list does later.
    void setContentTracking(bool track);
    // Whether the tracking of the content text is on; it is from
    // construction.
    bool trackContent() const { return trackContent_; }
    // The content text, written out first when a change has made it due.
    const std::string& content() const;
    // Whether the next content() writes the text out (a change since the last
    // read); a debugger that reads the fields sees a stale text while it is.
    bool contentPending() const { return contentPending_; }

    // Whether the list takes `link` in: insertions of a link that it does not
    // take change nothing. A plain head takes every link; a list of one kind
    // of element says so here.
    virtual bool admits(const Link& link) const;

    // Whether the list is closed to the plain list operations: its order is
    // kept by its owner (the sequencing set is), so out() of its links,
    // insertions into it or out of it and clear() change nothing.
    bool isClosed() const { return closed_; }

protected:
    // Closes the list for good (see isClosed); its owner changes it through
    // the unguarded operations of its links.
    void closeToListOperations() { closed_ = true; }

private:
    // After an insertion or removal: while tracking is on, the text is due.
    void listChanged()
    {
        if (!trackContent_)
            return;
        ++changeCount_;
        contentPending_ = true;
    }
    // Writes the text from the elements' names as of the last change.
    void writeContent() const;
    // Keeps link's present name for the text that is due (once per change).
    void keepName(const Link& link);
    // The name kept for link since the last change, or none.
    const DisplayName* keptName(const Link& link) const;

    bool trackContent_ = true;
    bool closed_ = false;
    mutable bool contentPending_ = false;
    // Counts the changes that made the text due. A name kept for one of them
    // is void once the count moves on.
    std::uint64_t changeCount_ = 0;
    // The names of links renamed since the last change, and the change
    // they were kept for; a link finds its own by its keptSlot_.
    std::vector<std::pair<const Link*, DisplayName>> kept_;
    std::uint64_t keptFor_ = 0;
    mutable std::string content_;

    // A link's insertions and removals mark the content text due, and a
    // renamed link keeps its former name for it here.
    friend class Link;
};

// The only head in a link's ring is its owner, so a neighbour is the head
// exactly when it is the owner; a link in no list has neither. Defined in
// the header so that a call that names them (n->Link::suc()) costs no call.
inline const Link* Link::pred() const
{
    return predLink_ == owner_ ? nullptr : static_cast<const Link*>(predLink_);
}

inline const Link* Link::suc() const
{
    return sucLink_ == owner_ ? nullptr : static_cast<const Link*>(sucLink_);
}

inline const Link* Head::pred() const
{
    return predLink_ == this ? nullptr : static_cast<const Link*>(predLink_);
}

inline const Link* Head::suc() const
{
    return sucLink_ == this ? nullptr : static_cast<const Link*>(sucLink_);
}

// The first element of h, or none when h is none or empty. These free
// functions ask a head that may be absent the same as its members: none,
// none, true and 0 for none.
inline const Link* first(const Head* h)
{
    return h == nullptr ? nullptr : h->first();
}
// The first element of h, or none; non-const through a non-const head.
inline Link* first(Head* h)
{
    return h == nullptr ? nullptr : h->first();
}
// The last element of h, or none when h is none or empty.
inline const Link* last(const Head* h)
{
    return h == nullptr ? nullptr : h->last();
}
// The last element of h, or none; non-const through a non-const head.
inline Link* last(Head* h)
{
    return h == nullptr ? nullptr : h->last();
}
// Whether h has no element; true when h is none.
inline bool empty(const Head* h)
{
    return h == nullptr || h->empty();
}
// The number of elements of h (walking its list); 0 when h is none.
int cardinal(const Head* h);

} // namespace sim
