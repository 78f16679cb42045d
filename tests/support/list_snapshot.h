#pragma once

// Reads a list the way a test compares it: the names of its elements from
// first to last, the same walked backwards, and joined as one text.

#include <simulation/head.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sim::testing {

inline std::vector<std::string> namesForward(const Head& head)
{
    std::vector<std::string> names;
    for (const Link* element = head.first(); element != nullptr; element = element->suc())
        names.push_back(element->getName());
    return names;
}

inline std::vector<std::string> namesBackward(const Head& head)
{
    std::vector<std::string> names;
    for (const Link* element = head.last(); element != nullptr; element = element->pred())
        names.insert(names.begin(), element->getName());
    return names;
}

// The names in a list, joined by " | ", after checking that the list reads
// the same both ways and that every element knows it is in it.
inline std::string names(const Head& head)
{
    std::vector<std::string> forward = namesForward(head);
    EXPECT_EQ(forward, namesBackward(head)) << "the list reads differently backwards";
    std::string text;
    for (const Link* l = head.first(); l != nullptr; l = l->suc()) {
        EXPECT_EQ(l->owner(), &head) << l->getName() << " does not know its list";
        if (!text.empty())
            text += " | ";
        text += l->getName();
    }
    return text;
}

} // namespace sim::testing
