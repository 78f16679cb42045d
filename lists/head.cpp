#include <simulation/head.h>

namespace sim {

Head::Head()
    : Linkage(NameGivenLater{})
{
    // "Head <address>", written out only when read.
    setDisplayName(DisplayName::ofAddress(DisplayName::Prefix::head, this));
    predLink_ = this;
    sucLink_ = this;
}

Head::~Head()
{
    // The elements outlive their head: leave each in no list rather than
    // pointing at this head after it is gone.
    while (!empty())
        static_cast<Link*>(sucLink_)->unlink();
}

bool Head::admits(const Link&) const
{
    return true;
}

int Head::cardinal() const
{
    int count = 0;
    for (const Link* element = first(); element != nullptr; element = element->suc())
        ++count;
    return count;
}

void Head::clear()
{
    if (closed_)
        return;
    for (Link* element = first(); element != nullptr; element = first())
        element->out();
}

void Head::keepName(const Link& link)
{
    if (keptFor_ != changeCount_) {
        kept_.clear();
        keptFor_ = changeCount_;
    } else if (link.keptSlot_ < kept_.size() && kept_[link.keptSlot_].first == &link) {
        return; // kept for this change already
    }
    // A link renamed since this change is kept at most once per change, so
    // the slot that names it is its own.
    const_cast<Link&>(link).keptSlot_ = static_cast<std::uint32_t>(kept_.size());
    kept_.emplace_back(&link, link.displayName());
}

const DisplayName* Head::keptName(const Link& link) const
{
    if (keptFor_ != changeCount_ || link.keptSlot_ >= kept_.size() || kept_[link.keptSlot_].first != &link)
        return nullptr;
    return &kept_[link.keptSlot_].second;
}

const std::string& Head::refreshContent()
{
    // A change made now: names kept for an earlier change no longer count.
    listChanged();
    return content();
}

void Head::setContentTracking(bool track)
{
    // The text due from the last change is what tracking off must keep.
    if (!track && contentPending_)
        writeContent();
    trackContent_ = track;
}

const std::string& Head::content() const
{
    if (contentPending_)
        writeContent();
    return content_;
}

void Head::writeContent() const
{
    content_.clear();
    for (const Link* element = first(); element != nullptr; element = element->suc()) {
        // Each element's name is appended after a separator, except while the
        // text built so far is empty.
        if (!content_.empty())
            content_ += " | ";
        element->nameAtLastChange().appendTo(content_);
    }
    contentPending_ = false;
}

int cardinal(const Head* h)
{
    return h == nullptr ? 0 : h->cardinal();
}

} // namespace sim
