#include <simulation/head.h>
#include <simulation/link.h>

namespace sim {

Link::Link()
    : Linkage(NameGivenLater{})
{
    setName("Link " + addressText(this));
}

Link::~Link()
{
    out();
}

// The only head in a link's ring is its owner, so a neighbour is the head
// exactly when it is the owner; a link in no list has neither.
Link* Link::pred() const
{
    if (predLink_ == owner_)
        return nullptr;
    return static_cast<Link*>(predLink_);
}

Link* Link::suc() const
{
    if (sucLink_ == owner_)
        return nullptr;
    return static_cast<Link*>(sucLink_);
}

void Link::unlink()
{
    sucLink_->predLink_ = predLink_;
    predLink_->sucLink_ = sucLink_;
    sucLink_ = nullptr;
    predLink_ = nullptr;
    owner_ = nullptr;
    if (keptAt_ != 0) {
        keptAt_ = 0;
        keptName_ = DisplayName();
    }
}

void Link::beforeRename()
{
    if (owner_ == nullptr || !owner_->contentPending_ || keptAt_ == owner_->changeCount_)
        return;
    keptName_ = displayName();
    keptAt_ = owner_->changeCount_;
}

const DisplayName& Link::nameAtLastChange() const
{
    return owner_ != nullptr && keptAt_ == owner_->changeCount_ ? keptName_ : displayName();
}

void Link::out()
{
    if (sucLink_ == nullptr)
        return;
    Head* former = owner_;
    unlink();
    former->listChanged();
}

void Link::into(Head* h)
{
    if (h == nullptr || !h->admits(*this))
        return;
    out();
    sucLink_ = h;
    predLink_ = h->predLink_;
    predLink_->sucLink_ = this;
    h->predLink_ = this;
    owner_ = h;
    owner_->linkInserted();
}

bool Link::canInsertBeside(const Linkage* x) const
{
    // A link in no list has no neighbours to insert between, and a link cannot
    // be placed next to itself: taking it out first would leave nothing to join.
    // The list must take the link in.
    if (x == nullptr || x == this || x->sucLink_ == nullptr)
        return false;
    const Head* list = x->isHead() ? static_cast<const Head*>(x) : static_cast<const Link*>(x)->owner_;
    return list->admits(*this);
}

void Link::setOwnerFrom(Linkage* x)
{
    owner_ = x->isHead() ? static_cast<Head*>(x) : static_cast<Link*>(x)->owner_;
}

void Link::follow(Linkage* x)
{
    if (!canInsertBeside(x))
        return;
    out();
    predLink_ = x;
    sucLink_ = x->sucLink_;
    x->sucLink_ = this;
    sucLink_->predLink_ = this;
    setOwnerFrom(x);
    owner_->linkInserted();
}

void Link::precede(Linkage* x)
{
    if (!canInsertBeside(x))
        return;
    out();
    sucLink_ = x;
    predLink_ = x->predLink_;
    predLink_->sucLink_ = this;
    x->predLink_ = this;
    setOwnerFrom(x);
    owner_->linkInserted();
}

} // namespace sim
