#pragma once

#include <simulation/config.h>

#include <simulation/linkage.h>

#include <cstdint>
#include <utility>

namespace sim {

class EventNotice;
class Head;

// An element of a circular two-way list. A link is in at most one list at a
// time; every insertion first takes it out of the list it is in. Lists never own
// their links: whoever destroys a link should take it out first, and the link's
// destructor does so too, so that no list is left pointing at freed memory.
//
// A closed list (Head::isClosed: the sequencing set) is kept in order by its
// owner alone: out() of a link in it, and an insertion that would put a link
// into it or take one out of it, change nothing. A reserved link (a process's
// own event notice) is placed by that owner alone: the plain insertions of it
// change nothing either.
class Link : public Linkage {
public:
    // A link in no list, named "Link <address>" (written out only when read).
    Link();
    // Takes the link out of whatever list it is in, a closed one too, so that
    // no list is left pointing at it.
    ~Link() override;

    // The element before this one, or none. pred() and suc() answer the
    // neighbouring elements; none at either end of the list and for a link
    // in no list (traversal never answers the head). Through a const link
    // they are const.
    const Link* pred() const override;
    // The element after this one, or none at the end of the list and for a
    // link in no list.
    const Link* suc() const override;
    // The element before this one, or none; non-const through a non-const
    // link.
    Link* pred() { return const_cast<Link*>(std::as_const(*this).pred()); }
    // The element after this one, or none; non-const through a non-const
    // link.
    Link* suc() { return const_cast<Link*>(std::as_const(*this).suc()); }

    // The head of the list that the link is in, or none.
    const Head* owner() const { return owner_; }
    // The head of the link's list, or none; non-const through a non-const
    // link.
    Head* owner() { return owner_; }

    // Takes the link out of its list; does nothing when it is in no list or
    // in a closed one.
    void out();
    // Appends the link at the end of the list of h. Does nothing for none.
    void into(Head* h);
    // Inserts the link directly after x, or at the front when x is a head.
    // Does nothing when x is none, a link in no list, or this link itself.
    void follow(Linkage* x);
    // Inserts the link directly before x, or at the end when x is a head.
    // Does nothing when x is none, a link in no list, or this link itself.
    void precede(Linkage* x);

protected:
    // A link whose derived class names it in its own constructor (an event
    // notice): no "Link <address>" name is made first.
    explicit Link(NameGivenLater tag)
        : Linkage(tag)
    {
    }

    // A rename while the owner's content text is due keeps the former name
    // for that text. A derived class that watches its renames calls this.
    void beforeRename() override;

private:
    // Whether x is a place that this link can be inserted next to.
    bool canInsertBeside(const Linkage* x) const;
    // Whether the plain operations may move this link: it is not reserved,
    // and in no list or in one that is not closed.
    bool mayMove() const;
    // The list that x is in, or x itself when it is a head.
    static Head& listOf(Linkage& x);
    // Removes the link from its ring without touching any content text.
    void unlink();

    // The insertions and the removal themselves, with no guard: for the
    // owner of a closed list, which keeps it in order (the sequencing set,
    // through its notices), and for the plain operations once their guards
    // have passed. The link must be in no list to be inserted, next to x in
    // the list `list`; and in a list to be removed.
    void join(Linkage& before, Linkage& after, Head& list);
    void linkBefore(Linkage& x, Head& list) { join(*x.predLink_, x, list); }
    void linkAfter(Linkage& x, Head& list) { join(x, *x.sucLink_, list); }
    void linkLast(Head& h);
    void unlinkFromList();

    // The name that the owner's content text shows for this link.
    const DisplayName& nameAtLastChange() const;

    Head* owner_ = nullptr;
    // Where the owner keeps the name this link had at the owner's last
    // change, when it was renamed after that change (Head's kept names).
    std::uint32_t keptSlot_ = 0;
    // Placed only by the owner of a closed list (see above).
    bool reserved_ = false;

    // A head takes its elements out (clear, destruction) and reads the names
    // that its content text shows for them.
    friend class Head;
    // The sequencing set's notices are placed by the unguarded insertions,
    // and a process's own notice is reserved.
    friend class EventNotice;
};

} // namespace sim

// Link's neighbours are defined beside Head, which they compare with.
#include <simulation/head.h>
