#pragma once

// What the experiment command line and the rows files need of a Parameters
// object beyond its public face: the declarations themselves, and the check
// of a value's text without setting it.

#include <simulation/parameters.h>

#include <string>
#include <string_view>
#include <vector>

namespace sim::detail {

struct ParametersAccess {
    static const std::vector<ParameterEntry>& entries(const Parameters& parameters) { return parameters.entries_; }
};

// Whether the text is a value of the parameter: "" when it is, with its
// written form in `written`; otherwise what is wrong with it, as a phrase
// that follows the option's name ("\"3.5\" is not an integer").
std::string valueProblem(const ParameterEntry& entry, std::string_view text, std::string& written);

// Whether the text is a value of its kind at all, whatever a declaration
// allows: "" when it is, with its written form in `written`.
std::string kindProblem(ParameterKind kind, std::string_view text, std::string& written);

// Whether the text is a parameter's name: letters, digits, - and _, starting
// with a letter.
bool isParameterName(std::string_view name);

// The kind named so ("integer", ...); false for another name.
bool parameterKindNamed(std::string_view name, ParameterKind& kind);

// How the text table and the usage show a value: numbers, flags and choices
// as written, a text between double quotes with its double quotes and
// backslashes escaped by a backslash (and any control character as \xNN).
std::string shownValue(ParameterKind kind, const std::string& written);

// The usage text's description of a parameter: its help, then the values it
// takes (a range narrower than its type's, or its choices) and its default,
// "servers at the counter (from 1 to 64; default 3)".
std::string usageDescription(const ParameterEntry& entry);

} // namespace sim::detail
