/*
 * Checks, stores and writes out the named parameters of a model. A declaration goes through
 * Parameters::add, which fixes the written form of the default, and may then be narrowed by one of
 * the restrict methods; a broken rule there is recorded in declarationError_, the first one kept,
 * rather than thrown. Parameters::set passes a text through valueProblem, which checks the kind
 * with kindProblem and then the range or the choices, and assignWritten stores it only once
 * accepted. An entry holds its value both typed and as written text, and the two must change
 * together. The checking functions answer a problem as a string, empty when there is none.
 */
#include <simulation/parameters.h>

#include "parameters_access.h"
#include "quoted_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace sim {

// parameterKindNamed reads these words back by comparing with them, so each kind needs a word of
// its own.
const char* parameterKindName(ParameterKind kind)
{
    switch (kind) {
    case ParameterKind::integer: return "integer";
    case ParameterKind::real: return "real";
    case ParameterKind::text: return "text";
    case ParameterKind::flag: return "flag";
    case ParameterKind::choice: return "choice";
    }
    return "unknown";
}

namespace detail {

namespace {

// The bytes are compared unsigned: where char is signed, the bytes of a UTF-8 character from 0x80
// up would be negative and count as below 0x20.
bool hasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// Plain ASCII ranges, so the answer does not change with the locale as std::isalpha's can.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isName(std::string_view name)
{
    if (name.empty() || !isLetter(name[0]))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return isLetter(c) || isDigit(c) || c == '-' || c == '_'; });
}

// Looser than isName: a word may start with a digit, a point or a sign, so "2.5" and "-1" are
// words. The empty text is not.
bool isWord(std::string_view word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '+' || c == '-';
    });
}

// experimentMain's own options and the result tables' columns.
bool isReserved(std::string_view name)
{
    // The comparison is exact and minds the case: "seed" is reserved, "Seed" is not.
    static constexpr std::string_view reserved[] = {"replications", "seed", "jobs",   "slice", "csv",
                                                    "json",         "rows", "merge",  "help",  "figure",
                                                    "n",            "mean", "sd",     "ci95_low", "ci95_high",
                                                    "min",          "max"};
    return std::find(std::begin(reserved), std::end(reserved), name) != std::end(reserved);
}

std::string writtenInteger(long long value) { return std::to_string(value); }

std::string writtenReal(double value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// beyond64Bits is kept apart from notAnInteger because valueProblem reports such a number as out
// of range, not as malformed.
enum class IntegerReading { number, notAnInteger, beyond64Bits };

// A whole text as a decimal integer: an optional minus, then digits.
IntegerReading readInteger(std::string_view text, long long& value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars skips no blanks, takes no leading plus and stops at the first character that does
    // not fit, so "12x" leaves stop before end and is refused. For a number that is too large it
    // still passes over all the digits, which is why result_out_of_range is let through here and
    // told apart below; value is then left unchanged.
    if (text.empty() || stop != end || (error != std::errc{} && error != std::errc::result_out_of_range))
        return IntegerReading::notAnInteger;
    return error == std::errc{} ? IntegerReading::number : IntegerReading::beyond64Bits;
}

enum class RealReading { number, notANumber, notFinite, beyondRange };

// A whole text as a finite decimal number. Negative zero is read as zero: the
// two are the same value of a parameter, with one written form.
RealReading readReal(std::string_view text, double& value)
{
    const char* end = text.data() + text.size();
    // The general format takes both "0.001" and "1e-3", but no hexadecimal. It also accepts "inf"
    // and "nan", hence the check for a finite value further down.
    auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (text.empty() || stop != end || (error != std::errc{} && error != std::errc::result_out_of_range))
        return RealReading::notANumber;
    // Too large for a double, or so close to zero that it would read as 0.
    if (error == std::errc::result_out_of_range)
        return RealReading::beyondRange;
    // "inf" and "nan" themselves.
    if (!std::isfinite(value))
        return RealReading::notFinite;
    // The test holds for -0.0 too, and the assignment drops its sign; otherwise "-0" and "0" would
    // be one value with two written forms.
    if (value == 0)
        value = 0;
    return RealReading::number;
}

// The width of long depends on the platform, 32 bits on 64-bit Windows and 64 on 64-bit Linux, so
// its limits are taken from the type.
long long typeMin(ParameterType type)
{
    switch (type) {
    case ParameterType::int_: return std::numeric_limits<int>::min();
    case ParameterType::long_: return std::numeric_limits<long>::min();
    default: return std::numeric_limits<long long>::min();
    }
}

long long typeMax(ParameterType type)
{
    switch (type) {
    case ParameterType::int_: return std::numeric_limits<int>::max();
    case ParameterType::long_: return std::numeric_limits<long>::max();
    default: return std::numeric_limits<long long>::max();
    }
}

const char* typeName(ParameterType type)
{
    switch (type) {
    case ParameterType::int_: return "int";
    case ParameterType::long_: return "long";
    case ParameterType::longLong: return "long long";
    case ParameterType::double_: return "double";
    case ParameterType::bool_: return "bool";
    case ParameterType::string: return "std::string";
    }
    return "unknown";
}

// "from 1 to 64", "from 0", "up to 10", or "" for no bound but the type's.
std::string rangePhrase(const ParameterEntry& entry)
{
    std::string low;
    std::string high;
    if (entry.kind == ParameterKind::integer) {
        // A bound equal to the type's own limit counts as no bound: an int from 1 to the largest
        // int gives just "from 1".
        if (entry.minInteger != typeMin(entry.type))
            low = writtenInteger(entry.minInteger);
        if (entry.maxInteger != typeMax(entry.type))
            high = writtenInteger(entry.maxInteger);
    } else if (entry.kind == ParameterKind::real) {
        if (std::isfinite(entry.minReal))
            low = writtenReal(entry.minReal);
        if (std::isfinite(entry.maxReal))
            high = writtenReal(entry.maxReal);
    }
    if (!low.empty() && !high.empty())
        return "from " + low + " to " + high;
    if (!low.empty())
        return "from " + low;
    if (!high.empty())
        return "up to " + high;
    return "";
}

// What a value outside the range is told: "must be from 1 to 64, not 70".
std::string outsideRange(long long min, long long max, const std::string& written)
{
    return "must be from " + writtenInteger(min) + " to " + writtenInteger(max) + ", not " + written;
}

std::string outsideRange(double min, double max, const std::string& written)
{
    // A finite value cannot lie below minus infinity, so only the upper bound can have been broken
    // and only it is named. The next test does the same for the other side.
    if (!std::isfinite(min))
        return "must be at most " + writtenReal(max) + ", not " + written;
    if (!std::isfinite(max))
        return "must be at least " + writtenReal(min) + ", not " + written;
    return "must be from " + writtenReal(min) + " to " + writtenReal(max) + ", not " + written;
}

std::string wordList(const std::vector<std::string>& words)
{
    std::string list;
    for (const auto& word : words) {
        if (!list.empty())
            list += ", ";
        list += word;
    }
    return list;
}

// Sets the entry's value from a written form that valueProblem accepted.
void assignWritten(ParameterEntry& entry, const std::string& written)
{
    // The results of the readings are ignored because the text is one that kindProblem wrote
    // itself. The readings store straight into the entry's typed field.
    switch (entry.kind) {
    case ParameterKind::integer: (void)readInteger(written, entry.integer); break;
    case ParameterKind::real: (void)readReal(written, entry.real); break;
    case ParameterKind::flag: entry.flag = written == "true"; break;
    case ParameterKind::text:
    case ParameterKind::choice: entry.text = written; break;
    }
    // defaultWritten stays as it was, so the usage goes on showing the declared default after a
    // value is set.
    entry.written = written;
}

} // namespace

// Answers an empty string when the text is a value of the kind, and then puts its normal form in
// `written`; on a problem `written` is left alone. It knows nothing of ranges or of the words of a
// choice, which need an entry and are checked by valueProblem.
std::string kindProblem(ParameterKind kind, std::string_view text, std::string& written)
{
    switch (kind) {
    case ParameterKind::integer: {
        long long value = 0;
        IntegerReading reading = readInteger(text, value);
        if (reading == IntegerReading::notAnInteger)
            return quoted(text) + " is not an integer";
        if (reading == IntegerReading::beyond64Bits)
            return quoted(text) + " is beyond the 64-bit integers";
        // Writing the number anew gives each value one form: "007" and "7" both become "7".
        written = writtenInteger(value);
        return "";
    }
    case ParameterKind::real: {
        double value = 0;
        RealReading reading = readReal(text, value);
        if (reading == RealReading::notANumber)
            return quoted(text) + " is not a number";
        if (reading == RealReading::notFinite)
            return quoted(text) + " is not a finite number";
        if (reading == RealReading::beyondRange)
            return quoted(text) + " is too large or too close to zero for a double";
        written = writtenReal(value);
        return "";
    }
    case ParameterKind::flag:
        // Only these two spellings count; "True", "1" and "yes" are refused.
        if (text != "true" && text != "false")
            return quoted(text) + " is not true or false";
        written = std::string(text);
        return "";
    case ParameterKind::text:
        // A rows file keeps a text on a single line, which a line end inside it would break.
        if (hasControlCharacter(text))
            return quoted(text) + " holds a control character";
        written = std::string(text);
        return "";
    case ParameterKind::choice:
        if (!isWord(text))
            return quoted(text) + " is not a word of letters, digits and . _ + -";
        written = std::string(text);
        return "";
    }
    return "an unknown kind of parameter";
}

// Checks in two steps, first the kind, then what the entry itself allows. `written` is already
// filled when the second step fails, so a caller may use it only when the answer is empty.
std::string valueProblem(const ParameterEntry& entry, std::string_view text, std::string& written)
{
    // An integer beyond 64 bits is outside any integer parameter's range.
    long long ignored = 0;
    // This comes before kindProblem, which would only say that the number is beyond 64 bits. With
    // a range from 1 to 64, a number of twenty nines is told "must be from 1 to 64" like any other
    // value outside it.
    if (entry.kind == ParameterKind::integer && readInteger(text, ignored) == IntegerReading::beyond64Bits)
        return outsideRange(entry.minInteger, entry.maxInteger, quoted(text));
    // A choice is checked as a text here, so that something like "two words" gets the message
    // below that lists the allowed words, instead of the one about the form of a word.
    ParameterKind kind = entry.kind == ParameterKind::choice ? ParameterKind::text : entry.kind;
    std::string problem = kindProblem(kind, text, written);
    if (!problem.empty())
        return problem;
    if (entry.kind == ParameterKind::integer) {
        long long value = 0;
        (void)readInteger(written, value);
        // Both bounds belong to the range: with 1 to 64, "064" is written "64" and accepted, while
        // "65" is refused.
        if (value < entry.minInteger || value > entry.maxInteger)
            return outsideRange(entry.minInteger, entry.maxInteger, written);
    } else if (entry.kind == ParameterKind::real) {
        double value = 0;
        (void)readReal(written, value);
        // The value is finite here, so a lower bound of minus infinity or an upper one of infinity
        // never refuses it.
        if (value < entry.minReal || value > entry.maxReal)
            return outsideRange(entry.minReal, entry.maxReal, written);
    } else if (entry.kind == ParameterKind::choice) {
        if (std::find(entry.words.begin(), entry.words.end(), text) == entry.words.end())
            return quoted(text) + " is not one of " + wordList(entry.words);
    }
    return "";
}

// Tests the form of a name only; a reserved name such as "seed" passes here and is refused by
// Parameters::add.
bool isParameterName(std::string_view name) { return isName(name); }

bool parameterKindNamed(std::string_view name, ParameterKind& kind)
{
    // The reverse of parameterKindName. A new kind has to be added to this list too, or its word
    // will not be recognised. `kind` is unchanged when the answer is false.
    for (ParameterKind k : {ParameterKind::integer, ParameterKind::real, ParameterKind::text, ParameterKind::flag,
                            ParameterKind::choice}) {
        if (name == parameterKindName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

// Only a text can hold blanks, so only a text needs quoting to show where it ends.
std::string shownValue(ParameterKind kind, const std::string& written)
{
    if (kind != ParameterKind::text)
        return written;
    return quoted(written, std::string::npos);
}

// An integer from 1 to 64 with default 3 and the help "Servers." gives "Servers. (from 1 to 64;
// default 3)"; without help or bounds it is "(default 3)".
std::string usageDescription(const ParameterEntry& entry)
{
    std::string values = entry.kind == ParameterKind::choice ? "one of " + wordList(entry.words) : rangePhrase(entry);
    std::string description = entry.help;
    if (!description.empty())
        description += " ";
    description += "(";
    if (!values.empty())
        description += values + "; ";
    return description + "default " + shownValue(entry.kind, entry.defaultWritten) + ")";
}

} // namespace detail

// Answers the index of the new entry, by which the restrict methods find it, or `refused` when the
// declaration breaks a rule and nothing is added. The default is not held against any range here;
// the restrict methods do that.
std::size_t Parameters::add(detail::ParameterEntry entry)
{
    auto refuse = [&](const std::string& what) {
        // Only the first error is kept, since later ones may merely follow from it. The message
        // reads entry.name, so refuse must not be called after the entry is moved away below.
        if (declarationError_.empty())
            declarationError_ = "parameter " + detail::quoted(entry.name) + ": " + what;
        return refused;
    };
    if (!detail::isName(entry.name))
        return refuse("a name is letters, digits, - and _, starting with a letter");
    if (detail::isReserved(entry.name))
        return refuse("the name of one of the experiment's own options or of a column of its tables");
    for (const auto& other : entries_) {
        if (other.name == entry.name)
            return refuse("declared twice");
        // A flag takes up two options: flag "cache" also owns --no-cache. The clash is looked for
        // both ways, here for a flag that comes after a parameter "no-cache", and below for the
        // reverse order.
        if (entry.kind == ParameterKind::flag && other.name == "no-" + entry.name)
            return refuse("its option --no-" + entry.name + ", which sets the flag to false, is parameter " +
                          other.name + "'s");
        if (other.kind == ParameterKind::flag && entry.name == "no-" + other.name)
            return refuse("--" + entry.name + " is the option that sets flag " + other.name + " to false");
    }
    switch (entry.kind) {
    case ParameterKind::integer: entry.written = detail::writtenInteger(entry.integer); break;
    case ParameterKind::real:
        if (!std::isfinite(entry.real))
            return refuse("the default of a real must be a finite number");
        // Negative zero is zero, written "0" (as a value read from text is).
        if (entry.real == 0)
            entry.real = 0;
        entry.written = detail::writtenReal(entry.real);
        break;
    case ParameterKind::flag: entry.written = entry.flag ? "true" : "false"; break;
    case ParameterKind::text:
    case ParameterKind::choice:
        if (detail::hasControlCharacter(entry.text))
            return refuse("the default holds a control character");
        entry.written = entry.text;
        break;
    }
    // From here on `written` follows the current value, while this copy keeps the default for the
    // usage text.
    entry.defaultWritten = entry.written;
    entries_.push_back(std::move(entry));
    return entries_.size() - 1;
}

// The index must be that of an entry add accepted, as it is used without a check. The range is
// compared with the entry's current value, which is the default only as long as set has not been
// called. When the range is refused the entry keeps its former bounds. A range with min equal to
// max is allowed and leaves one value.
void Parameters::restrictIntegers(std::size_t index, long long min, long long max)
{
    detail::ParameterEntry& entry = entries_[index];
    std::string problem;
    if (min > max)
        problem = "the range from " + detail::writtenInteger(min) + " to " + detail::writtenInteger(max) + " is empty";
    else if (entry.integer < min || entry.integer > max)
        problem = "the default " + detail::outsideRange(min, max, entry.written);
    if (!problem.empty()) {
        if (declarationError_.empty())
            declarationError_ = "parameter " + detail::quoted(entry.name) + ": " + problem;
        return;
    }
    entry.minInteger = min;
    entry.maxInteger = max;
}

void Parameters::restrictReals(std::size_t index, double min, double max)
{
    detail::ParameterEntry& entry = entries_[index];
    std::string problem;
    // This test has to come first: comparisons with not-a-number are false, so such a bound would
    // pass the two tests below and then refuse no value at all.
    if (std::isnan(min) || std::isnan(max))
        problem = "a bound of its range is not a number";
    else if (min > max)
        problem = "the range from " + detail::writtenReal(min) + " to " + detail::writtenReal(max) + " is empty";
    else if (entry.real < min || entry.real > max)
        problem = "the default " + detail::outsideRange(min, max, entry.written);
    if (!problem.empty()) {
        if (declarationError_.empty())
            declarationError_ = "parameter " + detail::quoted(entry.name) + ": " + problem;
        return;
    }
    // A bound of -0 is 0: the usage shows it so.
    entry.minReal = min == 0 ? 0 : min;
    entry.maxReal = max == 0 ? 0 : max;
}

// Turns a text entry into a choice. Its type is not touched, so find still answers it when asked
// for a string.
void Parameters::restrictWords(std::size_t index, std::vector<std::string> words)
{
    detail::ParameterEntry& entry = entries_[index];
    std::string problem;
    if (words.empty())
        problem = "no choices";
    // Stops at the first problem. Each word is searched for among those before it: in "a", "b",
    // "a" the third is found at position 0 and reported as given twice.
    for (std::size_t i = 0; i < words.size() && problem.empty(); ++i) {
        if (!detail::isWord(words[i]))
            problem = "choice " + detail::quoted(words[i]) + " is not a word of letters, digits and . _ + -";
        else if (std::find(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i), words[i]) !=
                 words.begin() + static_cast<std::ptrdiff_t>(i))
            problem = "choice " + words[i] + " is given twice";
    }
    // An empty default is refused here, because an empty word cannot pass isWord above.
    if (problem.empty() && std::find(words.begin(), words.end(), entry.text) == words.end())
        problem = "the default " + detail::quoted(entry.text) + " is not one of " + detail::wordList(words);
    if (!problem.empty()) {
        if (declarationError_.empty())
            declarationError_ = "parameter " + detail::quoted(entry.name) + ": " + problem;
        return;
    }
    entry.kind = ParameterKind::choice;
    entry.words = std::move(words);
}

// The type must match exactly, without conversion: a parameter declared as int cannot be read as
// long long. The reference points into entries_, so a later add may leave it dangling.
const detail::ParameterEntry& Parameters::find(std::string_view name, detail::ParameterType type) const
{
    for (const auto& entry : entries_) {
        if (entry.name != name)
            continue;
        if (entry.type != type)
            throw ParameterError("parameter " + detail::quoted(name) + " is declared as " +
                                 detail::typeName(entry.type) + ", not read as " + detail::typeName(type));
        return entry;
    }
    // Listing the declared names, in their order, lets a misspelt one be spotted from the message.
    std::string declared;
    for (const auto& entry : entries_)
        declared += (declared.empty() ? "" : ", ") + entry.name;
    throw ParameterError("parameter " + detail::quoted(name) + " is not declared (" +
                         (declared.empty() ? "none are" : "the declared ones: " + declared) + ")");
}

// The entry changes only after the whole check has passed, so a refused text leaves the earlier
// value in place. Setting a parameter again replaces its value.
void Parameters::set(std::string_view name, std::string_view text)
{
    auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.name == name; });
    if (entry == entries_.end())
        throw ParameterError("parameter " + detail::quoted(name) + " is not declared");
    std::string written;
    std::string problem = detail::valueProblem(*entry, text, written);
    if (!problem.empty())
        throw ParameterError("parameter " + detail::quoted(name) + ": " + problem);
    detail::assignWritten(*entry, written);
}

// Answers copies of the current written forms, defaults included for parameters that were not set,
// in the order in which add appended them.
std::vector<ParameterValue> Parameters::values() const
{
    std::vector<ParameterValue> values;
    values.reserve(entries_.size());
    for (const auto& entry : entries_)
        values.push_back({entry.name, entry.kind, entry.written});
    return values;
}

} // namespace sim
