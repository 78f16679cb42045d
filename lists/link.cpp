#include <simulation/head.h>
#include <simulation/link.h>

namespace sim {

Link::Link()
    : Linkage(NameGivenLater{})
{
    // "Link <address>", written out only when read.
    setDisplayName(DisplayName::ofAddress(DisplayName::Prefix::link, this));
}

Link::~Link()
{
    // Out of whatever list it is in, a closed one too: no list may keep
    // pointing at it. (A closed list's owner takes its links out itself
    // before they go; this is the last resort.)
    if (sucLink_ != nullptr)
        unlinkFromList();
}

void Link::unlink()
{
    sucLink_->predLink_ = predLink_;
    predLink_->sucLink_ = sucLink_;
    sucLink_ = nullptr;
    predLink_ = nullptr;
    owner_ = nullptr;
}

void Link::beforeRename()
{
    if (owner_ != nullptr && owner_->contentPending_)
        owner_->keepName(*this);
}

const DisplayName& Link::nameAtLastChange() const
{
    if (owner_ != nullptr) {
        if (const DisplayName* kept = owner_->keptName(*this))
            return *kept;
    }
    return displayName();
}

bool Link::mayMove() const
{
    return !reserved_ && (owner_ == nullptr || !owner_->closed_);
}

void Link::unlinkFromList()
{
    Head* former = owner_;
    unlink();
    former->listChanged();
}

void Link::join(Linkage& before, Linkage& after, Head& list)
{
    predLink_ = &before;
    sucLink_ = &after;
    before.sucLink_ = this;
    after.predLink_ = this;
    owner_ = &list;
    list.listChanged();
}

void Link::linkLast(Head& h)
{
    join(*h.predLink_, h, h);
}

void Link::out()
{
    if (sucLink_ == nullptr || !mayMove())
        return;
    unlinkFromList();
}

void Link::into(Head* h)
{
    if (h == nullptr || h->closed_ || !mayMove() || !h->admits(*this))
        return;
    out();
    linkLast(*h);
}

bool Link::canInsertBeside(const Linkage* x) const
{
    // A link in no list has no neighbours to insert between, and a link cannot
    // be placed next to itself: taking it out first would leave nothing to join.
    // The list must take the link in, and neither list may be closed.
    if (x == nullptr || x == this || x->sucLink_ == nullptr || !mayMove())
        return false;
    const Head* list = x->isHead() ? static_cast<const Head*>(x) : static_cast<const Link*>(x)->owner_;
    return !list->closed_ && list->admits(*this);
}

Head& Link::listOf(Linkage& x)
{
    return x.isHead() ? static_cast<Head&>(x) : *static_cast<Link&>(x).owner_;
}

void Link::follow(Linkage* x)
{
    if (!canInsertBeside(x))
        return;
    out();
    linkAfter(*x, listOf(*x));
}

void Link::precede(Linkage* x)
{
    if (!canInsertBeside(x))
        return;
    out();
    linkBefore(*x, listOf(*x));
}

} // namespace sim
