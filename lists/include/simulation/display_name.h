#pragma once

#include <simulation/config.h>

#include <memory>
#include <string>

namespace sim {

// The display name of a list object, held so that copying it copies no text.
//
// A name is either a plain text, shared and never changed once made, or a
// composed one: a function of a number and a plain text, written out only
// when the name is read. An event notice's name ("Event at <time> on
// <process>") is composed from the time and the process's name as they were
// when the name was given, so that giving it costs no formatting and no
// allocation, and reading it later still shows those values.
//
// Copies share the text; a copy keeps reading the same characters whatever
// happens later to the object it came from.
class DisplayName {
public:
    using SharedText = std::shared_ptr<const std::string>;
    using Compose = void (*)(std::string& out, double number, const std::string& text);

    // The empty name.
    DisplayName() = default;
    explicit DisplayName(std::string text);
    // A name written by compose(out, number, *text) whenever it is read.
    DisplayName(Compose compose, double number, SharedText text);

    // The name, written out.
    std::string text() const;
    // Appends the name to out, with no text of its own made on the way.
    void appendTo(std::string& out) const;
    // The name as a plain shared text: the text itself when plain, a new one
    // written out when composed.
    SharedText shared() const;

    // Whether this name is composed by `compose` from the very text that the
    // plain name `plain` holds (the same shared text, not merely equal
    // characters): then only its number can differ from a name composed anew.
    bool isComposedFrom(Compose compose, const DisplayName& plain) const
    {
        return compose_ == compose && compose != nullptr && plain.compose_ == nullptr && text_ == plain.text_;
    }
    // A composed name's new number; its text stays shared.
    void setNumber(double number) { number_ = number; }

private:
    Compose compose_ = nullptr;
    double number_ = 0;
    // None stands for the empty text.
    SharedText text_;
};

} // namespace sim
