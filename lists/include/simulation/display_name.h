#pragma once

#include <simulation/config.h>

#include <cstdint>
#include <memory>
#include <string>

namespace sim {

// The display name of a list object, held so that copying it copies no text.
//
// A name is a plain text, shared and never changed once made; or an object's
// address name ("Link 3a4f80"), a prefix and the address text; or a composed
// one: a function of a number and a plain text or an address name. Address
// names and composed names are written out only when the name is read. An
// event notice's name ("Event at <time> on <process>") is composed from the
// time and the process's name as they were when the name was given, so that
// giving it costs no formatting and no allocation, and reading it later
// still shows those values; a process keeps its address name as a value, not
// as a text, until someone renames it.
//
// Copies share the text; a copy keeps reading the same characters whatever
// happens later to the object it came from.
class DisplayName {
public:
    // A text shared by every name that holds it, never changed once made.
    using SharedText = std::shared_ptr<const std::string>;
    // Writes a composed name: appends to out the text made from number and
    // text.
    using Compose = void (*)(std::string& out, double number, const std::string& text);

    // The prefixes of the address names that the library gives.
    enum class Prefix : std::uint8_t {
        none,    // the bare address text
        link,    // "Link "
        head,    // "Head "
        process, // "Process "
    };

    // The empty name.
    DisplayName() = default;
    // A plain name, the given text, shared by every copy from now on.
    explicit DisplayName(std::string text);
    // A name written by compose(out, number, *text) whenever it is read.
    DisplayName(Compose compose, double number, SharedText text);
    // The prefix followed by the object's address text (addressText).
    static DisplayName ofAddress(Prefix prefix, const void* object);
    // A name written by compose(out, number, inner's text) whenever it is
    // read, with inner's value as it is now: its text, or its address, shared
    // and not written out.
    static DisplayName composedOver(Compose compose, double number, const DisplayName& inner);

    // The name, written out.
    std::string text() const;
    // Appends the name to out, with no text of its own made on the way.
    void appendTo(std::string& out) const;
    // The name as a plain shared text: the text itself when plain, a new one
    // written out otherwise.
    SharedText shared() const;

    // Whether this name is composed by `compose` over the very value that the
    // name `inner` holds (the same shared text or the same address, not
    // merely equal characters): then only its number can differ from a name
    // composed anew over inner.
    bool isComposedFrom(Compose compose, const DisplayName& inner) const
    {
        return compose_ == compose && compose != nullptr && inner.compose_ == nullptr && text_ == inner.text_ &&
            address_ == inner.address_;
    }
    // A composed name's new number; its text stays shared.
    void setNumber(double number) { number_ = number; }

private:
    // The text that a name that is not composed stands for, appended.
    void appendInner(std::string& out) const;

    Compose compose_ = nullptr;
    double number_ = 0;
    // None stands for the empty text.
    SharedText text_;
    // For an address name (or a name composed over one): the address, with
    // its Prefix in the lowest two bits (list objects are aligned to at
    // least four bytes); 0 when text_ holds the text.
    std::uintptr_t address_ = 0;
};

} // namespace sim
