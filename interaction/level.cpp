#include <simulation/level.h>
#include <simulation/sequencing_set.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

// A waiting put or get, with its amount.
struct Level::Request : detail::WaitEntry {
    Request(detail::WaitRecord& r, double a)
        : WaitEntry(r)
        , amount(a)
        , queuedAt(time())
    {
    }
    double amount;
    double queuedAt;
};

namespace {

// The largest amount a level can hold: the largest finite double, so that
// every sum and difference it makes is a number.
constexpr double largestAmount = std::numeric_limits<double>::max();

double capacityFrom(double capacity) { return capacity >= 0 ? capacity : 0; }

// An amount that a put or get may ask for: finite and not below 0.
bool isAmount(double amount) { return amount >= 0 && amount <= largestAmount; }

} // namespace

Level::Level(LevelOptions options, const std::string& name)
    : amount_(options.initial >= 0 ? std::min({options.initial, capacityFrom(options.capacity), largestAmount}) : 0)
    , capacity_(capacityFrom(options.capacity))
    , statistics_(amount_)
    , contentsWatched_(this, [](const void* l) { return static_cast<const Level*>(l)->amount_; })
    , gettersWatched_(this, [](const void* l) { return static_cast<const Level*>(l)->statistics_.getters().value(); })
    , puttersWatched_(this, [](const void* l) { return static_cast<const Level*>(l)->statistics_.putters().value(); })
{
    getters_.setName(name + " getters");
    putters_.setName(name + " putters");
}

Level::Level(double initial, double capacity, const std::string& name)
    : Level(LevelOptions{.capacity = capacity, .initial = initial}, name)
{
}

Level::~Level()
{
    detail::abandonAll(getters_);
    detail::abandonAll(putters_);
}

double Level::room() const
{
    return std::min(capacity_, largestAmount) - amount_;
}

double Level::filledBy(double amount) const
{
    // An amount that fits the room can still, rounded, come out a unit in
    // the last place above the capacity.
    return std::min(amount_ + amount, capacity_);
}

bool Level::put(double amount, double maxWait)
{
    detail::ActingForDestroyer deputy;
    detail::forgetEarlierInterrupt();
    // From a thread that does not hold the processor nothing changes.
    if (!isAmount(amount) || amount > capacity_ || !detail::callerMayServe(getters_, &putters_))
        return false;
    if (putters_.empty() && amount <= room()) {
        amount_ = filledBy(amount);
        statistics_.requestServed(false, 0, false);
        contentsChanged();
        serveWaiting();
        return true;
    }
    return request(putters_, amount, maxWait, "room in a level");
}

bool Level::get(double amount, double maxWait)
{
    detail::ActingForDestroyer deputy;
    detail::forgetEarlierInterrupt();
    // From a thread that does not hold the processor nothing changes.
    if (!isAmount(amount) || amount > capacity_ || !detail::callerMayServe(getters_, &putters_))
        return false;
    if (getters_.empty() && amount <= amount_) {
        amount_ -= amount;
        statistics_.requestServed(true, 0, false);
        contentsChanged();
        serveWaiting();
        return true;
    }
    return request(getters_, amount, maxWait, "an amount of a level");
}

bool Level::request(Head& queue, double amount, double maxWait, const char* what)
{
    if (detail::noWait(maxWait))
        return false;
    Process& self = detail::currentWaiter(what);
    detail::WaitRecord record(self);
    Request entry(record, amount);
    entry.into(&queue);
    const bool get = &queue == &getters_;
    statistics_.requestQueued(get);
    queueChanged(get);
    detail::WaitEntry* entries[] = {&entry};
    detail::suspendForWait(record, entries, 1, maxWait, what);
    // Served means the amount was moved by whoever served it.
    if (entry.state == detail::WaitEntry::State::served)
        return true;
    // Given up while the level lives: the requests that waited behind this
    // one may fit now.
    if (entry.state == detail::WaitEntry::State::waiting) {
        statistics_.requestGaveUp(get);
        queueChanged(get);
        serveWaiting();
    }
    return false;
}

void Level::serveWaiting()
{
    Process* place = current();
    for (bool moved = true; moved;) {
        moved = false;
        if (!getters_.empty()) {
            auto* first = static_cast<Request*>(getters_.first());
            if (first->amount <= amount_) {
                amount_ -= first->amount;
                statistics_.requestServed(true, first->queuedAt, true);
                queueChanged(true);
                contentsChanged();
                place = detail::wake(*first, detail::WaitEntry::State::served, place);
                moved = true;
            }
        }
        if (!putters_.empty()) {
            auto* first = static_cast<Request*>(putters_.first());
            if (first->amount <= room()) {
                amount_ = filledBy(first->amount);
                statistics_.requestServed(false, first->queuedAt, true);
                queueChanged(false);
                contentsChanged();
                place = detail::wake(*first, detail::WaitEntry::State::served, place);
                moved = true;
            }
        }
    }
}

} // namespace sim
