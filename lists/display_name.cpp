#include <simulation/display_name.h>

namespace sim {

namespace {

const std::string& emptyText()
{
    static const std::string empty;
    return empty;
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

void DisplayName::appendTo(std::string& out) const
{
    const std::string& text = text_ != nullptr ? *text_ : emptyText();
    if (compose_ != nullptr)
        compose_(out, number_, text);
    else
        out += text;
}

std::string DisplayName::text() const
{
    if (compose_ == nullptr)
        return text_ != nullptr ? *text_ : std::string();
    std::string out;
    appendTo(out);
    return out;
}

DisplayName::SharedText DisplayName::shared() const
{
    if (compose_ == nullptr)
        return text_;
    return std::make_shared<const std::string>(text());
}

} // namespace sim
