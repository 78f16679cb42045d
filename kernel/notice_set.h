#pragma once

// The head of a sequencing set: a list that takes event notices only, so that
// the kernel never reads a time from a link that has none.

#include <simulation/event_notice.h>
#include <simulation/head.h>

#include <typeinfo>

namespace sim::detail {

class NoticeSet final : public Head {
public:
    bool admits(const Link& link) const override
    {
        // Nearly every link offered is a plain notice: one type comparison
        // settles it before the full cast that a derived notice needs.
        return typeid(link) == typeid(EventNotice) || dynamic_cast<const EventNotice*>(&link) != nullptr;
    }
};

} // namespace sim::detail
