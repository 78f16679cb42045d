#pragma once

#include <simulation/config.h>

#include <simulation/content_statistics.h>
#include <simulation/head.h>
#include <simulation/priority.h>
#include <simulation/sequencing_set.h>
#include <simulation/wait_entry.h>
#include <simulation/watched.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace sim {

namespace detail {

// What Store and PriorityStore share: the queues of getters and putters, the
// limits, the filters, the statistics and the misuse rules; `Shelf` keeps the
// items in the order in which gets take them (see Store and PriorityStore).
template <class T, class Shelf>
class BasicStore {
public:
    // A test that an item must pass for a get to take it.
    using Filter = std::function<bool(const T&)>;
    // The capacity of a store without a limit, the default.
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    // Not copied: its waiters wait on this very store.
    BasicStore(const BasicStore&) = delete;
    // Not assigned: its waiters wait on this very store.
    BasicStore& operator=(const BasicStore&) = delete;

    // Takes the first item, in the store's order, that `filter` accepts (any
    // item without one), waiting for at most maxWait. Answers the item, or
    // none when the wait ended otherwise (limit, interrupt, reactivation,
    // the store destroyed). The filter is called while the store is looked
    // at, by whichever process is running then; it must not wait or change
    // the store. One that does (it puts into or gets from the store, or gives
    // up the processor so that another process does, or a waiter of the
    // store ends its wait, or the store or a waiter is destroyed meanwhile)
    // ends the run with a message on standard error and exit status 70,
    // before the store can be left inconsistent. From a thread that does not
    // hold the processor of the run in progress it changes nothing and
    // answers none. Like every waiting operation it clears the interrupt
    // flag as it begins (see Process::interrupted()).
    std::optional<T> get(double maxWait = forever, Filter filter = {})
    {
        detail::ActingForDestroyer deputy;
        refuseWhileFiltering();
        detail::forgetEarlierInterrupt();
        if (!detail::callerMayServe(getters_, &putters_))
            return std::nullopt;
        if (std::optional<T> item = takeFor(filter)) {
            statistics_.requestServed(true, 0, false);
            contentsChanged();
            serveWaiting();
            return item;
        }
        if (detail::noWait(maxWait))
            return std::nullopt;
        Process& self = detail::currentWaiter("an item of a store");
        detail::WaitRecord record(self);
        GetRequest entry(record, *this, filter);
        entry.into(&getters_);
        statistics_.requestQueued(true);
        queueChanged(true);
        detail::WaitEntry* entries[] = {&entry};
        detail::suspendForWait(record, entries, 1, maxWait, "an item of a store");
        if (entry.state == detail::WaitEntry::State::waiting) {
            refuseWhileFiltering();
            statistics_.requestGaveUp(true);
            queueChanged(true);
        }
        if (entry.state != detail::WaitEntry::State::served)
            return std::nullopt;
        return std::move(entry.item);
    }

    // The number of items stored now.
    std::size_t size() const { return shelf_.items.size(); }
    // The most items that the store holds, 1 or more.
    std::size_t capacity() const { return capacity_; }
    // The processes waiting to get, in order of arrival.
    const Head& getters() const { return getters_; }
    // The processes waiting to put, in order of arrival.
    const Head& putters() const { return putters_; }

    // The items stored over time, the waiters, waits and requests given up,
    // from creation or the last resetStatistics().
    const ContentStatistics& statistics() const { return statistics_; }
    // Starts the statistics again from now (after a warm-up), keeping the
    // items and the waiters as they are.
    void resetStatistics() { statistics_.reset(); }

    // The number of items, for watchers such as a TimeSeries. It and the
    // numbers of requests waiting to get and to put change as statistics()
    // records.
    Watched& watchContents() { return contentsWatched_; }
    // The number of requests waiting to get, for watchers.
    Watched& watchGetters() { return gettersWatched_; }
    // The number of requests waiting to put, for watchers.
    Watched& watchPutters() { return puttersWatched_; }

protected:
    // A capacity of 0 is 1: a store that could hold nothing could pass
    // nothing on.
    BasicStore(std::size_t capacity, const std::string& name)
        : capacity_(capacity == 0 ? 1 : capacity)
        , statistics_(0)
        , contentsWatched_(this, [](const void* s) { return static_cast<double>(static_cast<const BasicStore*>(s)->size()); })
        , gettersWatched_(this,
              [](const void* s) { return static_cast<const BasicStore*>(s)->statistics_.getters().value(); })
        , puttersWatched_(this,
              [](const void* s) { return static_cast<const BasicStore*>(s)->statistics_.putters().value(); })
    {
        getters_.setName(name + " getters");
        putters_.setName(name + " putters");
    }
    // Ends every wait on it (getters first, then putters, each in queue
    // order), scheduling the waiters as a put would; each of those waits
    // answers that it moved nothing. Items still stored are destroyed.
    ~BasicStore()
    {
        refuseWhileFiltering();
        detail::abandonAll(getters_);
        detail::abandonAll(putters_);
    }

    // Store::put and PriorityStore::put, with the item's priority.
    bool putItem(T& item, Priority priority, double maxWait)
    {
        detail::ActingForDestroyer deputy;
        refuseWhileFiltering();
        detail::forgetEarlierInterrupt();
        // From a thread that does not hold the processor nothing changes.
        if (!detail::callerMayServe(getters_, &putters_))
            return false;
        if (putters_.empty() && size() < capacity_) {
            shelf_.add(std::move(item), priority);
            statistics_.requestServed(false, 0, false);
            contentsChanged();
            serveWaiting();
            return true;
        }
        if (detail::noWait(maxWait))
            return false;
        Process& self = detail::currentWaiter("room in a store");
        detail::WaitRecord record(self);
        PutRequest entry(record, *this, item, priority);
        entry.into(&putters_);
        statistics_.requestQueued(false);
        queueChanged(false);
        detail::WaitEntry* entries[] = {&entry};
        detail::suspendForWait(record, entries, 1, maxWait, "room in a store");
        // Still queued when it woke: the store lives, and its queue lost a
        // request.
        if (entry.state == detail::WaitEntry::State::waiting) {
            refuseWhileFiltering();
            statistics_.requestGaveUp(false);
            queueChanged(false);
        }
        return entry.state == detail::WaitEntry::State::served;
    }

    Shelf shelf_;

private:
    // A waiting request goes with its process's frame; while a filter runs
    // that frame must stay (the filter may be its own).
    struct Request : detail::WaitEntry {
        Request(detail::WaitRecord& r, BasicStore& s)
            : WaitEntry(r)
            , store(s)
            , queuedAt(time())
        {
        }
        ~Request() override
        {
            if (owner() != nullptr)
                store.refuseWhileFiltering();
        }
        BasicStore& store;
        double queuedAt;
    };
    struct GetRequest : Request {
        GetRequest(detail::WaitRecord& r, BasicStore& s, const Filter& f)
            : Request(r, s)
            , filter(f)
        {
        }
        const Filter& filter;
        std::optional<T> item;
    };
    struct PutRequest : Request {
        PutRequest(detail::WaitRecord& r, BasicStore& s, T& i, Priority p)
            : Request(r, s)
            , item(i)
            , priority(p)
        {
        }
        T& item;
        Priority priority;
    };

    // Set while a filter runs.
    struct Filtering {
        explicit Filtering(bool& flag)
            : flag_(flag)
        {
            flag_ = true;
        }
        ~Filtering() { flag_ = false; }
        Filtering(const Filtering&) = delete;
        Filtering& operator=(const Filtering&) = delete;
        bool& flag_;
    };

    void refuseWhileFiltering() const
    {
        if (filtering_)
            detail::filterMisused();
    }

    std::optional<T> takeFor(const Filter& filter)
    {
        for (auto it = shelf_.items.begin(); it != shelf_.items.end(); ++it) {
            bool accepted = !filter;
            if (!accepted) {
                Filtering looking(filtering_);
                accepted = filter(Shelf::itemAt(it));
            }
            if (accepted) {
                std::optional<T> item(std::move(Shelf::itemAt(it)));
                shelf_.items.erase(it);
                return item;
            }
        }
        return std::nullopt;
    }

    // Moves waiting puts into the store while there is room, then hands
    // items to waiting gets, first to last, and again until nothing moves.
    void serveWaiting()
    {
        Process* place = current();
        for (bool moved = true; moved;) {
            moved = false;
            while (!putters_.empty() && size() < capacity_) {
                auto* first = static_cast<PutRequest*>(putters_.first());
                shelf_.add(std::move(first->item), first->priority);
                statistics_.requestServed(false, first->queuedAt, true);
                queueChanged(false);
                contentsChanged();
                place = detail::wake(*first, detail::WaitEntry::State::served, place);
                moved = true;
            }
            for (Link* l = getters_.first(); l != nullptr && size() > 0;) {
                auto* getter = static_cast<GetRequest*>(l);
                l = l->suc();
                if (std::optional<T> item = takeFor(getter->filter)) {
                    getter->item = std::move(item);
                    statistics_.requestServed(true, getter->queuedAt, true);
                    queueChanged(true);
                    contentsChanged();
                    place = detail::wake(*getter, detail::WaitEntry::State::served, place);
                    moved = true;
                }
            }
        }
    }

    void contentsChanged()
    {
        const auto items = static_cast<double>(size());
        statistics_.contentsChanged(items);
        contentsWatched_.changed(items);
    }
    void queueChanged(bool get)
    {
        if (get)
            gettersWatched_.changed(statistics_.getters().value());
        else
            puttersWatched_.changed(statistics_.putters().value());
    }

    std::size_t capacity_;
    bool filtering_ = false;
    Head getters_;
    Head putters_;
    ContentStatistics statistics_;
    Watched contentsWatched_;
    Watched gettersWatched_;
    Watched puttersWatched_;
};

// The items of a Store, oldest first.
template <class T>
struct ArrivalShelf {
    using Items = std::deque<T>;
    static T& itemAt(typename Items::iterator it) { return *it; }
    void add(T&& item, Priority) { items.push_back(std::move(item)); }
    Items items;
};

} // namespace detail

// A store of objects (parts in a bin, messages in a mailbox): processes put
// items in and get them out, oldest first. A get may carry a filter and then
// takes the oldest item that the filter accepts. A get waits while no item
// fits it, a put while the store is full. Puts are served in order of
// arrival; a waiting get is served as soon as an item it accepts is there,
// gets being offered items first to last.
//
// An item moves exactly once: from the putter into the store, from the store
// to one getter. Used only by the running process; it needs no lock.
template <class T>
class Store : public detail::BasicStore<T, detail::ArrivalShelf<T>> {
public:
    // A capacity of 0 is 1: a store that could hold nothing could pass
    // nothing on. When the store is destroyed, every wait on it ends
    // (getters first, then putters, each in queue order), the waiters
    // scheduled as a put would schedule them; each of those waits answers
    // that it moved nothing. Items still stored are destroyed.
    explicit Store(std::size_t capacity = Store::unlimited, std::string name = "Store")
        : detail::BasicStore<T, detail::ArrivalShelf<T>>(capacity, name)
    {
    }

    // Puts an item in for the current process, waiting for room for at most
    // maxWait. Answers true when it went in (waiting getters that it or
    // others now fit are served, each scheduled at the present time right
    // behind the one served before it, the first right behind the current
    // process, which keeps the processor). Answers false when the limit
    // passed, an interrupt or other reactivation cut the wait short, or the
    // store was destroyed: the item was not taken (a moved-in item is then
    // dropped with the call). A limit of 0, less or not a number does not
    // wait; a full store with nobody left to make room ends the run (exit
    // status 70) for a put without a limit. From a thread that does not hold
    // the processor of the run in progress, put and get change nothing and
    // answer that nothing was put or taken. Like every waiting operation it
    // clears the interrupt flag as it begins (see Process::interrupted()).
    bool put(T item, double maxWait = forever) { return this->putItem(item, Priority{}, maxWait); }

    // The items stored, oldest first.
    const std::deque<T>& items() const { return this->shelf_.items; }
};

} // namespace sim
