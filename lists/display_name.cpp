/*
 * Builds display names cheaply and turns them into characters only on reading. A name holds either
 * a shared text or an address tagged with its prefix, and optionally a function and a number to
 * compose over that value. Reading goes through appendTo(), which lets appendInner() supply the
 * uncomposed part and then hands it to the function, if there is one. A nonzero address_ decides
 * that the address, not text_, is read.
 */
#include <simulation/display_name.h>

namespace sim {

namespace {

const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}

constexpr std::uintptr_t prefixBits = 3;

const char* prefixText(DisplayName::Prefix prefix)
{
    switch (prefix) {
    case DisplayName::Prefix::link:
        return "Link ";
    case DisplayName::Prefix::head:
        return "Head ";
    case DisplayName::Prefix::process:
        return "Process ";
    case DisplayName::Prefix::none:
        break;
    }
    return "";
}

// The address in lower-case hexadecimal without leading zeros, as
// addressText writes it.
void appendAddress(std::string& out, std::uintptr_t address)
{
    char digits[2 * sizeof address];
    int count = 0;
    // Digits come out lowest first and are then appended backwards: 0x3a4 is stored as 4, a, 3 and
    // written "3a4". Testing after the first pass makes zero give "0" rather than nothing.
    do {
        digits[count++] = "0123456789abcdef"[address & 0xf];
        address >>= 4;
    } while (address != 0);
    while (count > 0)
        out += digits[--count];
}

} // namespace

DisplayName::DisplayName(std::string text)
    // The empty text needs no storage of its own.
    : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text)))
{
}

DisplayName::DisplayName(Compose compose, double number, SharedText text)
    : compose_(compose)
    , number_(number)
    , text_(std::move(text))
{
}

DisplayName DisplayName::ofAddress(Prefix prefix, const void* object)
{
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    DisplayName name;
    // The prefix takes the two low bits, which must be clear: 0x3a4f80 with head (2) is stored as
    // 0x3a4f82, and masking gives both back. A null address is excluded because 0 in address_
    // means that text_ holds the name.
    if ((address & prefixBits) == 0 && address != 0) {
        name.address_ = address | static_cast<std::uintptr_t>(prefix);
        return name;
    }
    // No room for the prefix in the address: the text is written now.
    std::string text = prefixText(prefix);
    appendAddress(text, address);
    return DisplayName(std::move(text));
}

DisplayName DisplayName::composedOver(Compose compose, double number, const DisplayName& inner)
{
    DisplayName name;
    name.compose_ = compose;
    name.number_ = number;
    if (inner.compose_ == nullptr) {
        name.text_ = inner.text_;
        name.address_ = inner.address_;
    } else {
        // A name has room for one function only, so an inner name that is itself composed is
        // written out here and kept as plain text.
        name.text_ = inner.shared();
    }
    return name;
}

void DisplayName::appendInner(std::string& out) const
{
    if (address_ == 0) {
        if (text_ != nullptr)
            out += *text_;
        return;
    }
    out += prefixText(static_cast<Prefix>(address_ & prefixBits));
    appendAddress(out, address_ & ~prefixBits);
}

void DisplayName::appendTo(std::string& out) const
{
    if (compose_ == nullptr) {
        appendInner(out);
        return;
    }
    if (address_ == 0) {
        // The function takes a reference, so an absent text is passed as the static empty string.
        compose_(out, number_, text_ != nullptr ? *text_ : emptyText());
        return;
    }
    std::string inner;
    appendInner(inner);
    compose_(out, number_, inner);
}

std::string DisplayName::text() const
{
    if (compose_ == nullptr && address_ == 0)
        return text_ != nullptr ? *text_ : std::string();
    std::string out;
    appendTo(out);
    return out;
}

DisplayName::SharedText DisplayName::shared() const
{
    // An empty plain name gives a null pointer here, which callers must allow for; address and
    // composed names allocate a new text on every call.
    if (compose_ == nullptr && address_ == 0)
        return text_;
    return std::make_shared<const std::string>(text());
}

} // namespace sim
