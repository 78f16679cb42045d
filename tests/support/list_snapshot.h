#pragma once

// Reads a list the way a test compares it: the names of its elements from
// first to last, and the same walked backwards.

#include <simulation/head.h>

#include <string>
#include <vector>

namespace sim::testing {

inline std::vector<std::string> namesForward(const Head& head)
{
    std::vector<std::string> names;
    for (Link* element = head.first(); element != nullptr; element = element->suc())
        names.push_back(element->getName());
    return names;
}

inline std::vector<std::string> namesBackward(const Head& head)
{
    std::vector<std::string> names;
    for (Link* element = head.last(); element != nullptr; element = element->pred())
        names.insert(names.begin(), element->getName());
    return names;
}

} // namespace sim::testing
