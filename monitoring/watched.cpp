#include <simulation/sequencing_set.h>
#include <simulation/watched.h>

namespace sim {

Watcher::~Watcher()
{
    unwatch();
}

void Watcher::watch(Watched& quantity)
{
    if (watched_ == &quantity)
        return;
    unwatch();
    // At the end of the list, so that watchers are told in the order in
    // which they began to watch.
    Watcher** end = &quantity.first_;
    while (*end != nullptr)
        end = &(*end)->next_;
    *end = this;
    next_ = nullptr;
    watched_ = &quantity;
}

void Watcher::unwatch()
{
    if (watched_ == nullptr)
        return;
    for (Watcher** link = &watched_->first_; *link != nullptr; link = &(*link)->next_)
        if (*link == this) {
            *link = next_;
            break;
        }
    watched_ = nullptr;
    next_ = nullptr;
}

Watched::~Watched()
{
    for (Watcher* w = first_; w != nullptr;) {
        Watcher* next = w->next_;
        w->watched_ = nullptr;
        w->next_ = nullptr;
        w = next;
    }
    first_ = nullptr;
}

void Watched::tell(double value)
{
    const double now = time();
    for (Watcher* w = first_; w != nullptr; w = w->next_)
        w->valueChanged(now, value);
}

} // namespace sim
