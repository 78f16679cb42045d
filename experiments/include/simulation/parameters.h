#pragma once

#include <simulation/config.h>

// A model's own parameters (an arrival rate, a number of servers, a run
// length...): declared once with a type, a default, a help text and the values
// they take, set from the experiment's command line, read by the model, and
// written into the results beside the figures they gave.
//
//   sim::Parameters parameters;
//   parameters.declare("servers", 3, "servers at the counter").range(1, 64);
//   parameters.declare("arrival-rate", 2.0, "customers per minute").range(0.0, 1000.0);
//   parameters.declare("discipline", "fifo", "queue order").choices({"fifo", "lifo"});
//   parameters.declare("warm-up", true, "drop the first hour from the figures");
//   ...
//   int servers = parameters.get<int>("servers");
//
// An experiment (<simulation/experiment_main.h>) has its own Parameters object
// and gives the model the values of its command line.

#include <cstddef>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sim {

// What a parameter holds: a whole number, a finite real number, a text, a
// flag (true or false), or one word of a given few (a text with choices).
enum class ParameterKind { integer, real, text, flag, choice };

// "integer", "real", "text", "flag" or "choice".
const char* parameterKindName(ParameterKind kind);

// A parameter's value as the results carry it. The text is the value's one
// written form: an integer in decimal digits ("-3"), a real in the shortest
// form that reads back as the same double ("0.9", "1e-05", "2500"; zero is
// "0", never "-0"), a flag
// "true" or "false", a text or a choice as it is.
struct ParameterValue {
    // The parameter's name, as declared.
    std::string name;
    // What the parameter holds.
    ParameterKind kind = ParameterKind::text;
    // The value in its one written form.
    std::string text;
    // Equal when the names, the kinds and the written forms are.
    friend bool operator==(const ParameterValue&, const ParameterValue&) = default;
};

// A misuse of a Parameters object found where it happens: a get of a name
// that was not declared, or with another type than it was declared with; a
// set of a name that was not declared, or of a value that the parameter does
// not take. The message names the parameter.
class ParameterError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class Parameters;

namespace detail {

// The C++ types a parameter is declared and read with.
enum class ParameterType { int_, long_, longLong, double_, bool_, string };

template <typename T>
constexpr bool isParameterType = std::is_same_v<T, int> || std::is_same_v<T, long> ||
                                 std::is_same_v<T, long long> || std::is_same_v<T, double> ||
                                 std::is_same_v<T, bool> || std::is_same_v<T, std::string>;

template <typename T>
constexpr ParameterType parameterTypeOf()
{
    if constexpr (std::is_same_v<T, int>)
        return ParameterType::int_;
    else if constexpr (std::is_same_v<T, long>)
        return ParameterType::long_;
    else if constexpr (std::is_same_v<T, long long>)
        return ParameterType::longLong;
    else if constexpr (std::is_same_v<T, double>)
        return ParameterType::double_;
    else if constexpr (std::is_same_v<T, bool>)
        return ParameterType::bool_;
    else
        return ParameterType::string;
}

// The type a default of type T declares: a text literal declares a
// std::string parameter.
template <typename T>
using DeclaredType =
    std::conditional_t<std::is_convertible_v<const T&, std::string_view> && !std::is_arithmetic_v<T>, std::string,
                       std::remove_cvref_t<T>>;

// One declared parameter and its value.
struct ParameterEntry {
    std::string name;
    std::string help;
    ParameterKind kind = ParameterKind::integer;
    ParameterType type = ParameterType::int_;
    // The values it takes: integers and reals from min to max; a choice one
    // of the words.
    long long minInteger = 0;
    long long maxInteger = 0;
    double minReal = 0;
    double maxReal = 0;
    std::vector<std::string> words;
    // The value, in the member of its kind, and its written form.
    long long integer = 0;
    double real = 0;
    bool flag = false;
    std::string text;
    std::string written;
    // The default's written form, for the usage text.
    std::string defaultWritten;
};

struct ParametersAccess;

} // namespace detail

// Returned by Parameters::declare to give the parameter its values: range()
// for a number, choices() for a text. A declaration that was refused (see
// Parameters::declare) is not changed by them.
template <typename T>
class ParameterDeclaration {
public:
    // Only values from min to max (both taken) are accepted; min and max of
    // a real may be infinite (no bound on that side; the value itself is
    // always finite). Refused, as declarationError() tells, when min > max,
    // a bound is not-a-number or the default is outside.
    ParameterDeclaration range(T min, T max)
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    // Only these words are accepted: the parameter becomes a choice. Refused
    // when there are none, a word is given twice, a word is not made of
    // letters, digits and . _ + - only, or the default is not one of them.
    ParameterDeclaration choices(std::vector<std::string> words)
        requires std::is_same_v<T, std::string>;

private:
    // Only Parameters::declare makes a declaration.
    friend class Parameters;
    ParameterDeclaration(Parameters* parameters, std::size_t index)
        : parameters_(parameters)
        , index_(index)
    {
    }
    Parameters* parameters_;
    // Parameters::refused for a declaration that was refused.
    std::size_t index_;
};

// The parameters of a model, each with its value: its default until set.
// Reading them (get, values) from several threads at once is safe.
class Parameters {
public:
    // Declares a parameter whose type is the default's: int, long or long
    // long (an integer), double (a real), bool (a flag), std::string or a
    // text literal (a text). Any other type does not compile. The name is its
    // command-line option without the dashes: letters, digits, - and _,
    // starting with a letter. Declarations are checked here, and a bad one is
    // kept out and remembered for declarationError() (which experimentMain
    // reports, with exit status 70, before it does anything else): an empty
    // or malformed name, a name declared already, a name that one of
    // experimentMain's own options or a column of the result tables has
    // (replications, seed, jobs, slice, csv, json, rows, merge, help; figure,
    // n, mean, sd, ci95_low, ci95_high, min, max), a flag "x" beside a
    // parameter "no-x" (--no-x sets the flag to false), a real default that
    // is not finite or a text default with control characters.
    template <typename T>
    ParameterDeclaration<detail::DeclaredType<T>> declare(std::string name, const T& defaultValue,
                                                          std::string help);

    // The parameter's value, read as the type it was declared with. Throws
    // ParameterError when no parameter has that name or T is not its declared
    // type: a programming error, which ends an experiment with its message
    // and status 70.
    template <typename T>
    T get(std::string_view name) const;

    // Sets the parameter from its text, as it is written on a command line.
    // The text is an integer in decimal digits (an optional minus, nothing
    // else), a real as a finite decimal number ("2.5", "1e-3"; no "inf" or
    // "nan", nothing too large or too close to zero for a double, such as
    // "1e-400"; "-0" is 0), a flag "true" or "false", a text without control
    // characters, a choice one of its words exactly. Throws ParameterError
    // when no parameter has that name, or when the text is not such a value
    // or is outside the values the parameter takes (its range, its type's
    // range, its choices); the value is then unchanged.
    void set(std::string_view name, std::string_view text);

    // The values in order of declaration, in their written forms.
    std::vector<ParameterValue> values() const;
    // Whether no parameter is declared (a refused declaration is not kept).
    bool empty() const { return entries_.empty(); }

    // What was wrong with the first declaration that was refused; empty when
    // every declaration was taken.
    const std::string& declarationError() const { return declarationError_; }

private:
    // A declaration restricts the values that its parameter takes.
    template <typename T>
    friend class ParameterDeclaration;
    friend struct detail::ParametersAccess;

    std::size_t add(detail::ParameterEntry entry);
    const detail::ParameterEntry& find(std::string_view name, detail::ParameterType type) const;
    void restrictIntegers(std::size_t index, long long min, long long max);
    void restrictReals(std::size_t index, double min, double max);
    void restrictWords(std::size_t index, std::vector<std::string> words);

    // The index of a refused declaration.
    static constexpr std::size_t refused = static_cast<std::size_t>(-1);

    std::vector<detail::ParameterEntry> entries_;
    std::string declarationError_;
};

template <typename T>
ParameterDeclaration<detail::DeclaredType<T>> Parameters::declare(std::string name, const T& defaultValue,
                                                                  std::string help)
{
    using Declared = detail::DeclaredType<T>;
    static_assert(detail::isParameterType<Declared>,
                  "a parameter is declared with an int, long, long long, double, bool or std::string default");
    detail::ParameterEntry entry;
    entry.name = std::move(name);
    entry.help = std::move(help);
    entry.type = detail::parameterTypeOf<Declared>();
    if constexpr (std::is_same_v<Declared, bool>) {
        entry.kind = ParameterKind::flag;
        entry.flag = defaultValue;
    } else if constexpr (std::is_integral_v<Declared>) {
        entry.kind = ParameterKind::integer;
        entry.integer = defaultValue;
        entry.minInteger = std::numeric_limits<Declared>::min();
        entry.maxInteger = std::numeric_limits<Declared>::max();
    } else if constexpr (std::is_same_v<Declared, double>) {
        entry.kind = ParameterKind::real;
        entry.real = defaultValue;
        entry.minReal = -std::numeric_limits<double>::infinity();
        entry.maxReal = std::numeric_limits<double>::infinity();
    } else if constexpr (std::is_pointer_v<T>) {
        // A null text pointer is the empty text.
        entry.kind = ParameterKind::text;
        entry.text = defaultValue != nullptr ? std::string(defaultValue) : std::string();
    } else {
        entry.kind = ParameterKind::text;
        entry.text = std::string(std::string_view(defaultValue));
    }
    return ParameterDeclaration<Declared>(this, add(std::move(entry)));
}

template <typename T>
T Parameters::get(std::string_view name) const
{
    static_assert(detail::isParameterType<T>,
                  "a parameter is read as an int, long, long long, double, bool or std::string");
    const detail::ParameterEntry& entry = find(name, detail::parameterTypeOf<T>());
    if constexpr (std::is_same_v<T, bool>)
        return entry.flag;
    else if constexpr (std::is_integral_v<T>)
        return static_cast<T>(entry.integer);
    else if constexpr (std::is_same_v<T, double>)
        return entry.real;
    else
        return entry.text;
}

template <typename T>
ParameterDeclaration<T> ParameterDeclaration<T>::range(T min, T max)
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
{
    if (index_ != Parameters::refused) {
        if constexpr (std::is_integral_v<T>)
            parameters_->restrictIntegers(index_, min, max);
        else
            parameters_->restrictReals(index_, min, max);
    }
    return *this;
}

template <typename T>
ParameterDeclaration<T> ParameterDeclaration<T>::choices(std::vector<std::string> words)
    requires std::is_same_v<T, std::string>
{
    if (index_ != Parameters::refused)
        parameters_->restrictWords(index_, std::move(words));
    return *this;
}

} // namespace sim
