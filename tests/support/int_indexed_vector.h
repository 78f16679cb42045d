#pragma once

// A std::vector that the test models index with their int ids (a process or
// list number that is never negative), so that each lookup does not need a
// cast to size_t of its own.

#include <cstddef>
#include <vector>

namespace sim::testing {

template <typename T> class IntIndexedVector : public std::vector<T> {
public:
    using std::vector<T>::vector;
    using std::vector<T>::operator[];

    typename std::vector<T>::reference operator[](int id)
    {
        return std::vector<T>::operator[](static_cast<std::size_t>(id));
    }
    typename std::vector<T>::const_reference operator[](int id) const
    {
        return std::vector<T>::operator[](static_cast<std::size_t>(id));
    }
};

} // namespace sim::testing
