#pragma once

#include <simulation/config.h>

#include <simulation/content_statistics.h>
#include <simulation/head.h>
#include <simulation/sequencing_set.h>
#include <simulation/wait_entry.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace sim {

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
class Store {
public:
    using Filter = std::function<bool(const T&)>;
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    // A capacity of 0 is 1: a store that could hold nothing could pass
    // nothing on.
    explicit Store(std::size_t capacity = unlimited, std::string name = "Store")
        : capacity_(capacity == 0 ? 1 : capacity)
        , statistics_(0)
    {
        getters_.setName(name + " getters");
        putters_.setName(name + " putters");
    }
    // Ends every wait on it (getters first, then putters, each in queue
    // order), scheduling the waiters as a put would; each of those waits
    // answers that it moved nothing. Items still stored are destroyed.
    ~Store()
    {
        refuseWhileFiltering();
        detail::abandonAll(getters_);
        detail::abandonAll(putters_);
    }

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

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
    // answer that nothing was put or taken.
    bool put(T item, double maxWait = forever)
    {
        detail::ActingForDestroyer deputy;
        refuseWhileFiltering();
        // From a thread that does not hold the processor nothing changes.
        if (!detail::callerMayServe(getters_, &putters_))
            return false;
        if (putters_.empty() && items_.size() < capacity_) {
            items_.push_back(std::move(item));
            statistics_.requestServed(false, 0, false);
            contentsChanged();
            serveWaiting();
            return true;
        }
        if (detail::noWait(maxWait))
            return false;
        Process& self = detail::currentWaiter("room in a store");
        detail::WaitRecord record(self);
        PutRequest entry(record, *this, item);
        entry.into(&putters_);
        statistics_.requestQueued(false);
        detail::WaitEntry* entries[] = {&entry};
        detail::suspendForWait(record, entries, 1, maxWait, "room in a store");
        // Still queued when it woke: the store lives, and its queue lost a
        // request.
        if (entry.state == detail::WaitEntry::State::waiting) {
            refuseWhileFiltering();
            statistics_.requestGaveUp(false);
        }
        return entry.state == detail::WaitEntry::State::served;
    }

    // Takes the oldest item that `filter` accepts (any item without one),
    // waiting for at most maxWait. Answers the item, or none when the wait
    // ended otherwise (limit, interrupt, reactivation, the store destroyed).
    // The filter is called while the store is looked at, by whichever process
    // is running then; it must not wait or change the store. One that does
    // (it puts into or gets from the store, or gives up the processor so that
    // another process does, or a waiter of the store ends its wait, or the
    // store or a waiter is destroyed meanwhile) ends the run with a message
    // on standard error and exit status 70, before the store can be left
    // inconsistent.
    std::optional<T> get(double maxWait = forever, Filter filter = {})
    {
        detail::ActingForDestroyer deputy;
        refuseWhileFiltering();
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
        detail::WaitEntry* entries[] = {&entry};
        detail::suspendForWait(record, entries, 1, maxWait, "an item of a store");
        if (entry.state == detail::WaitEntry::State::waiting) {
            refuseWhileFiltering();
            statistics_.requestGaveUp(true);
        }
        if (entry.state != detail::WaitEntry::State::served)
            return std::nullopt;
        return std::move(entry.item);
    }

    std::size_t size() const { return items_.size(); }
    std::size_t capacity() const { return capacity_; }
    // The items stored, oldest first.
    const std::deque<T>& items() const { return items_; }
    // The processes waiting to get, and to put, in order of arrival.
    const Head& getters() const { return getters_; }
    const Head& putters() const { return putters_; }

    // The items stored over time, the waiters, waits and requests given up,
    // from creation or the last resetStatistics().
    const ContentStatistics& statistics() const { return statistics_; }
    void resetStatistics() { statistics_.reset(); }

private:
    // A waiting request goes with its process's frame; while a filter runs
    // that frame must stay (the filter may be its own).
    struct Request : detail::WaitEntry {
        Request(detail::WaitRecord& r, Store& s)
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
        Store& store;
        double queuedAt;
    };
    struct GetRequest : Request {
        GetRequest(detail::WaitRecord& r, Store& s, const Filter& f)
            : Request(r, s)
            , filter(f)
        {
        }
        const Filter& filter;
        std::optional<T> item;
    };
    struct PutRequest : Request {
        PutRequest(detail::WaitRecord& r, Store& s, T& i)
            : Request(r, s)
            , item(i)
        {
        }
        T& item;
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
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            bool accepted = !filter;
            if (!accepted) {
                Filtering looking(filtering_);
                accepted = filter(*it);
            }
            if (accepted) {
                std::optional<T> item(std::move(*it));
                items_.erase(it);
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
            while (!putters_.empty() && items_.size() < capacity_) {
                auto* first = static_cast<PutRequest*>(putters_.first());
                items_.push_back(std::move(first->item));
                statistics_.requestServed(false, first->queuedAt, true);
                contentsChanged();
                place = detail::wake(*first, detail::WaitEntry::State::served, place);
                moved = true;
            }
            for (Link* l = getters_.first(); l != nullptr && !items_.empty();) {
                auto* getter = static_cast<GetRequest*>(l);
                l = l->suc();
                if (std::optional<T> item = takeFor(getter->filter)) {
                    getter->item = std::move(item);
                    statistics_.requestServed(true, getter->queuedAt, true);
                    contentsChanged();
                    place = detail::wake(*getter, detail::WaitEntry::State::served, place);
                    moved = true;
                }
            }
        }
    }

    void contentsChanged() { statistics_.contentsChanged(static_cast<double>(items_.size())); }

    std::size_t capacity_;
    bool filtering_ = false;
    std::deque<T> items_;
    Head getters_;
    Head putters_;
    ContentStatistics statistics_;
};

} // namespace sim
