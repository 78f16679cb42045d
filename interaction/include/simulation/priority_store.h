#pragma once

#include <simulation/config.h>

#include <simulation/priority.h>
#include <simulation/store.h>

#include <functional>
#include <map>
#include <string>

namespace sim {

namespace detail {

// The items of a PriorityStore, most urgent first, in order of arrival among
// equals (a multimap places an item behind those of its priority).
template <class T>
struct PriorityShelf {
    using Items = std::multimap<Priority, T, std::greater<Priority>>;
    static T& itemAt(typename Items::iterator it) { return it->second; }
    void add(T&& item, Priority priority) { items.emplace(priority, std::move(item)); }
    Items items;
};

} // namespace detail

// A store whose items are taken in order of priority: a get takes the most
// urgent item (see Priority), the oldest among equals; with a filter, the
// first in that order that the filter accepts. Everything else is as in a
// Store: the capacity, the limits on waits, puts served in order of arrival
// (whatever their items' priorities), gets offered items first to last, the
// statistics, the misuse rules of filters and the end of every wait when the
// store is destroyed.
template <class T>
class PriorityStore : public detail::BasicStore<T, detail::PriorityShelf<T>> {
public:
    // A capacity of 0 is 1, as in a Store.
    explicit PriorityStore(std::size_t capacity = PriorityStore::unlimited, std::string name = "PriorityStore")
        : detail::BasicStore<T, detail::PriorityShelf<T>>(capacity, name)
    {
    }

    // Puts an item of the given priority in, as Store::put does.
    bool put(T item, Priority priority = {}, double maxWait = forever)
    {
        return this->putItem(item, priority, maxWait);
    }
    // The same at the default priority, with a limit.
    bool put(T item, double maxWait) { return this->putItem(item, Priority{}, maxWait); }

    // The items stored with their priorities, in the order gets take them.
    const typename detail::PriorityShelf<T>::Items& items() const { return this->shelf_.items; }
};

} // namespace sim
