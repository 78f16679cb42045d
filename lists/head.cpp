#include <simulation/head.h>

namespace sim {

Head::Head()
    : Linkage(NameGivenLater{})
{
    setName("Head " + addressText(this));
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

Link* Head::pred() const
{
    return predLink_ == this ? nullptr : static_cast<Link*>(predLink_);
}

Link* Head::suc() const
{
    return sucLink_ == this ? nullptr : static_cast<Link*>(sucLink_);
}

bool Head::admits(const Link&) const
{
    return true;
}

int Head::cardinal() const
{
    int count = 0;
    for (Link* element = first(); element != nullptr; element = element->suc())
        ++count;
    return count;
}

void Head::clear()
{
    for (Link* element = first(); element != nullptr; element = first())
        element->out();
}

void Head::linkInserted()
{
    ++insertions_;
    listChanged();
}

void Head::listChanged()
{
    if (!trackContent_)
        return;
    ++changeCount_;
    contentPending_ = true;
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
    for (Link* element = first(); element != nullptr; element = element->suc()) {
        // Each element's name is appended after a separator, except while the
        // text built so far is empty.
        if (!content_.empty())
            content_ += " | ";
        element->nameAtLastChange().appendTo(content_);
    }
    contentPending_ = false;
}

Link* first(const Head* h)
{
    return h == nullptr ? nullptr : h->first();
}

Link* last(const Head* h)
{
    return h == nullptr ? nullptr : h->last();
}

bool empty(const Head* h)
{
    return h == nullptr || h->empty();
}

int cardinal(const Head* h)
{
    return h == nullptr ? 0 : h->cardinal();
}

} // namespace sim
