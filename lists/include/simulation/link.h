#pragma once

#include <simulation/config.h>

#include <simulation/linkage.h>

#include <cstdint>

namespace sim {

class Head;

// An element of a circular two-way list. A link is in at most one list at a
// time; every insertion first takes it out of the list it is in. Lists never own
// their links: whoever destroys a link should take it out first, and the link's
// destructor does so too, so that no list is left pointing at freed memory.
class Link : public Linkage {
public:
    Link();
    ~Link() override;

    // The neighbouring elements; none at either end of the list and for a link
    // in no list (traversal never answers the head).
    Link* pred() const override;
    Link* suc() const override;

    // The head of the list that the link is in, or none.
    Head* owner() const { return owner_; }

    // Takes the link out of its list; does nothing when it is in no list.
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

private:
    // Whether x is a place that this link can be inserted next to.
    bool canInsertBeside(const Linkage* x) const;
    void setOwnerFrom(Linkage* x);
    // Removes the link from its ring without touching any content text.
    void unlink();

    // A rename while the owner's content text is due keeps the former name
    // for that text.
    void beforeRename() override;
    // The name that the owner's content text shows for this link.
    const DisplayName& nameAtLastChange() const;

    Head* owner_ = nullptr;
    // The name this link had at its owner's last change, kept when it was
    // renamed after that change; valid while keptAt_ is the owner's change
    // count (0: nothing kept).
    DisplayName keptName_;
    std::uint64_t keptAt_ = 0;

    friend class Head;
};

} // namespace sim
