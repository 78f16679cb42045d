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
    Head();
    // Destroying a head does not destroy its elements; they are left in no list.
    ~Head() override;

    // The last and the first element, or none for an empty list; const
    // through a const head.
    const Link* pred() const override;
    const Link* suc() const override;
    Link* pred() { return const_cast<Link*>(std::as_const(*this).pred()); }
    Link* suc() { return const_cast<Link*>(std::as_const(*this).suc()); }
    bool isHead() const override { return true; }

    const Link* first() const { return suc(); }
    Link* first() { return suc(); }
    const Link* last() const { return pred(); }
    Link* last() { return pred(); }
    bool empty() const { return sucLink_ == this; }
    // Walks the list: the cost grows with its length.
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

// The same queries for a head that may be absent: none, none, true and 0 for none.
inline const Link* first(const Head* h)
{
    return h == nullptr ? nullptr : h->first();
}
inline Link* first(Head* h)
{
    return h == nullptr ? nullptr : h->first();
}
inline const Link* last(const Head* h)
{
    return h == nullptr ? nullptr : h->last();
}
inline Link* last(Head* h)
{
    return h == nullptr ? nullptr : h->last();
}
inline bool empty(const Head* h)
{
    return h == nullptr || h->empty();
}
int cardinal(const Head* h);

} // namespace sim
