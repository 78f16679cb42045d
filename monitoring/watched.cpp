#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>
#include <simulation/watched.h>

#include "context.h"
#include "fatal_error.h"
#include "observer.h"

#include <exception>
#include <string>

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
    if (!quiet_)
        ++quantity.acting_;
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
    if (!quiet_)
        --watched_->acting_;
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
    acting_ = 0;
}

namespace {

// Marks the run of the calling thread, while its watchers are told, so that
// a scheduling or waiting operation made by one ends the run (observer.h).
// Only the thread that holds the processor marks it.
class Telling {
public:
    explicit Telling(bool guarded)
    {
        detail::Context* context = guarded ? detail::boundContext() : nullptr;
        if (context == nullptr || !context->callerHoldsProcessor())
            return;
        observer_ = &detail::observerOf(*context);
        if (observer_->telling) {
            observer_ = nullptr;
            return;
        }
        context_ = context;
        observer_->telling = true;
        detail::refreshObserver(*context_);
    }
    ~Telling()
    {
        if (observer_ == nullptr)
            return;
        observer_->telling = false;
        detail::refreshObserver(*context_);
    }
    Telling(const Telling&) = delete;
    Telling& operator=(const Telling&) = delete;

private:
    detail::Context* context_ = nullptr;
    detail::Observer* observer_ = nullptr;
};

} // namespace

void Watched::tell(double value)
{
    const double now = time();
    // Only watchers of the model's own might schedule.
    const Telling telling(acting_ > 0);
    // A quantity changes inside the operations of its object, and of the
    // kernel that serves its queue (a release made as a body unwinds, a
    // destructor): nothing may unwind through them half-way.
    // The next is read before a watcher is told, so that the one told may
    // stop watching (or watch another quantity) without the rest missing
    // the value.
    try {
        for (Watcher* w = first_; w != nullptr;) {
            Watcher* next = w->next_;
            w->valueChanged(now, value);
            w = next;
        }
    } catch (const std::exception& e) {
        detail::fatalError(
            ("a watcher of a quantity let an exception out at time " + timeText(now) + ": " + e.what()).c_str());
    } catch (...) {
        detail::fatalError(("a watcher of a quantity let an exception out at time " + timeText(now)).c_str());
    }
}

} // namespace sim
