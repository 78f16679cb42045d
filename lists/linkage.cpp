/*
 * Renders addresses as hexadecimal text and changes display names.
 */
#include <simulation/linkage.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace sim {

std::string addressText(const void* object)
{
    // Two hex digits per byte and the ending zero: 17 characters for an 8-byte address.
    char text[2 * sizeof(std::uintptr_t) + 1];
    std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<std::uintptr_t>(object));
    return text;
}

Linkage::Linkage()
    // Written out only when read.
    : name_(DisplayName::ofAddress(DisplayName::Prefix::none, this))
{
}

void Linkage::setDisplayName(DisplayName name)
{
    // Must come first, while the old name can still be kept.
    beforeRename();
    name_ = std::move(name);
}

} // namespace sim
