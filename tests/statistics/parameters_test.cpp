// Model parameters: the values each kind takes from its text and the ones it
// refuses, declarations that are refused, and reads that misuse a name or a
// type.

#include <simulation/parameters.h>

#include "case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "special_values.h"

namespace sim {
namespace {

using testing::infinity;

// One parameter of each kind and type, some with a range or choices.
Parameters sample()
{
    // Declaration order matters here. values() answers the parameters in this order, and the
    // message for an undeclared name lists them in this order too, so adding or moving a
    // declaration changes the texts expected further down.
    Parameters p;
    // Both bounds belong to the range: the texts "1" and "64" are taken, "0" and "65" are refused.
    p.declare("servers", 3, "servers at the counter").range(1, 64);
    // No range() is called, so the limits of int serve as the range. The text 2147483648, one more
    // than the largest int, is refused with those limits in the message.
    p.declare("count", 0, "an int with its type's range");
    p.declare("big", 0LL, "a long long");
    p.declare("rate", 2.5, "arrivals per minute").range(0.0, 10.0);
    // Without a range a real still has to be finite: "inf" and "nan" are refused, while
    // -1.7976931348623157e308 is taken.
    p.declare("offset", 0.0, "any finite real");
    p.declare("fast", false, "a flag");
    p.declare("label", "none", "a text");
    // choices() turns a text into a parameter of kind choice. It is still read as std::string, but
    // a text outside the list is refused, with case significant: "LIFO" does not match lifo.
    p.declare("discipline", "fifo", "queue order").choices({"fifo", "lifo"});
    return p;
}

// Finds the parameter by walking the list from values() and answers its text, which is the
// normalised form and not necessarily what set() was given: after "007" it answers "7".
std::string writtenValue(const Parameters& p, const std::string& name)
{
    // This goes through values() and not get<T>(), so a case needs no knowledge of the parameter's
    // C++ type.
    for (const auto& value : p.values()) {
        if (value.name == name)
            return value.text;
    }
    // An unknown name gives a text that no case expects, so a comparison fails with a readable
    // value instead of an exception.
    return "(no such parameter)";
}

// One text offered to one parameter of sample(). Exactly one of the two last fields is set, and
// the null one tells the test which outcome to look for.
struct SetCase {
    const char* name;
    const char* parameter;
    // A std::string, so the empty text and texts with quotes, tabs or line ends are compared by
    // content and not by pointer.
    std::string text;
    // The written form it takes, or nullptr when the text is refused.
    const char* written;
    // When refused: the message.
    const char* message;
    // GoogleTest finds this function by argument-dependent lookup and uses it to print the
    // parameter of a failed test. Without it the case would be shown as raw bytes.
    friend void PrintTo(const SetCase& c, std::ostream* out) { *out << c.name; }
};

// The form of a text is judged before its range: "3.0" is no integer even though 3 lies within 1
// to 64. An integer too long for 64 bits still gets the range message, but with the text in
// quotes, since there is no number to show. The value 10.000000000000002 is the next double above
// 10, so it shows that the upper bound is compared without a tolerance. Negative zero is written
// "0", and control characters are shown in messages as \x09 or \x0a.
const SetCase setCases[] = {
    {"integer", "servers", "5", "5", nullptr},
    {"integer_leading_zeros", "servers", "007", "7", nullptr},
    {"integer_lowest", "servers", "1", "1", nullptr},
    {"integer_highest", "servers", "64", "64", nullptr},
    {"integer_below_range", "servers", "0", nullptr, "parameter \"servers\": must be from 1 to 64, not 0"},
    {"integer_above_range", "servers", "65", nullptr, "parameter \"servers\": must be from 1 to 64, not 65"},
    {"integer_negative_below_range", "servers", "-3", nullptr, "parameter \"servers\": must be from 1 to 64, not -3"},
    {"integer_with_decimals", "servers", "3.0", nullptr, "parameter \"servers\": \"3.0\" is not an integer"},
    {"integer_with_exponent", "servers", "1e1", nullptr, "parameter \"servers\": \"1e1\" is not an integer"},
    {"integer_with_blank", "servers", " 3", nullptr, "parameter \"servers\": \" 3\" is not an integer"},
    {"integer_with_trailing_text", "servers", "3x", nullptr, "parameter \"servers\": \"3x\" is not an integer"},
    {"integer_with_plus", "servers", "+3", nullptr, "parameter \"servers\": \"+3\" is not an integer"},
    {"integer_hexadecimal", "servers", "0x10", nullptr, "parameter \"servers\": \"0x10\" is not an integer"},
    {"integer_empty", "servers", "", nullptr, "parameter \"servers\": \"\" is not an integer"},
    {"integer_beyond_64_bits", "servers", "99999999999999999999", nullptr,
        "parameter \"servers\": must be from 1 to 64, not \"99999999999999999999\""},
    {"int_beyond_its_type", "count", "2147483648", nullptr,
        "parameter \"count\": must be from -2147483648 to 2147483647, not 2147483648"},
    {"int_lowest", "count", "-2147483648", "-2147483648", nullptr},
    {"long_long_lowest", "big", "-9223372036854775808", "-9223372036854775808", nullptr},
    {"real", "rate", "2.5", "2.5", nullptr},
    {"real_written_shortest", "rate", "0.90", "0.9", nullptr},
    {"real_exponent", "rate", "1e-3", "0.001", nullptr},
    {"real_without_leading_digit", "rate", ".5", "0.5", nullptr},
    {"real_from_an_integer", "rate", "7", "7", nullptr},
    {"real_upper_bound_taken", "rate", "10", "10", nullptr},
    {"real_just_above_range", "rate", "10.000000000000002", nullptr,
        "parameter \"rate\": must be from 0 to 10, not 10.000000000000002"},
    {"real_below_range", "rate", "-0.1", nullptr, "parameter \"rate\": must be from 0 to 10, not -0.1"},
    {"real_infinite", "offset", "inf", nullptr, "parameter \"offset\": \"inf\" is not a finite number"},
    {"real_not_a_number", "offset", "nan", nullptr, "parameter \"offset\": \"nan\" is not a finite number"},
    {"real_beyond_doubles", "offset", "1e400", nullptr,
        "parameter \"offset\": \"1e400\" is too large or too close to zero for a double"},
    {"real_too_close_to_zero", "offset", "1e-400", nullptr,
        "parameter \"offset\": \"1e-400\" is too large or too close to zero for a double"},
    {"real_negative_zero_is_zero", "offset", "-0", "0", nullptr},
    {"real_negative_zero_with_decimals", "rate", "-0.0e5", "0", nullptr},
    {"real_with_trailing_text", "offset", "2.5x", nullptr, "parameter \"offset\": \"2.5x\" is not a number"},
    {"real_hexadecimal", "offset", "0x1p3", nullptr, "parameter \"offset\": \"0x1p3\" is not a number"},
    {"real_empty", "offset", "", nullptr, "parameter \"offset\": \"\" is not a number"},
    {"real_huge_but_finite", "offset", "-1.7976931348623157e308", "-1.7976931348623157e+308", nullptr},
    {"flag_true", "fast", "true", "true", nullptr},
    {"flag_false", "fast", "false", "false", nullptr},
    {"flag_other_word", "fast", "yes", nullptr, "parameter \"fast\": \"yes\" is not true or false"},
    {"flag_number", "fast", "1", nullptr, "parameter \"fast\": \"1\" is not true or false"},
    {"text_with_blanks_and_quotes", "label", "two \"quoted\" words, one comma", "two \"quoted\" words, one comma",
        nullptr},
    {"text_empty", "label", "", "", nullptr},
    {"text_utf8", "label", "caf\u00e9", "caf\u00e9", nullptr},
    {"text_with_a_tab", "label", "a\tb", nullptr, "parameter \"label\": \"a\\x09b\" holds a control character"},
    {"text_with_a_line_end", "label", "a\nb", nullptr, "parameter \"label\": \"a\\x0ab\" holds a control character"},
    {"choice", "discipline", "lifo", "lifo", nullptr},
    {"choice_other_case", "discipline", "LIFO", nullptr, "parameter \"discipline\": \"LIFO\" is not one of fifo, lifo"},
    {"choice_empty", "discipline", "", nullptr, "parameter \"discipline\": \"\" is not one of fifo, lifo"},
    {"choice_prefix", "discipline", "fif", nullptr, "parameter \"discipline\": \"fif\" is not one of fifo, lifo"},
    {"undeclared", "sevrers", "3", nullptr, "parameter \"sevrers\" is not declared"},
};

class SetFromText : public ::testing::TestWithParam<SetCase> {};

// A taken text must show up in its written form. A refused one must throw ParameterError with the
// exact message and leave the whole set of values as it was.
TEST_P(SetFromText, TakesTheValueWholeOrRefusesItUnchanged)
{
    const SetCase& c = GetParam();
    Parameters p = sample();
    // The snapshot holds every parameter, so the comparison at the end also notices a refused text
    // that changed some other parameter.
    const std::vector<ParameterValue> before = p.values();
    if (c.written != nullptr) {
        p.set(c.parameter, c.text);
        EXPECT_EQ(writtenValue(p, c.parameter), c.written);
        // Leaves before the unchanged check, which holds for refusals alone.
        return;
    }
    try {
        p.set(c.parameter, c.text);
        // FAIL() records the failure and returns from the test body. It throws nothing here, so
        // the handler below does not see it.
        FAIL() << "accepted";
    } catch (const ParameterError& error) {
        // Both sides are C strings. EXPECT_STREQ compares their characters, where EXPECT_EQ would
        // compare the two pointers.
        EXPECT_STREQ(error.what(), c.message);
    }
    // Guards against a set() that stores the value first and checks it afterwards.
    EXPECT_EQ(p.values(), before);
}

// GoogleTest wants the names from the generator to be unique within the suite and made of letters,
// digits and underscores. The names in the table keep to that, and a new case has to do the same.
INSTANTIATE_TEST_SUITE_P(Cases, SetFromText, ::testing::ValuesIn(setCases), sim::testing::CaseName{});

// Reads defaults first, then sets one parameter after another and reads them back, so it covers
// the path from text to typed value as well as the list of written forms.
TEST(Parameters, GetAnswersTheValueInItsDeclaredType)
{
    Parameters p = sample();
    EXPECT_EQ(p.get<int>("servers"), 3);
    // The default was given as a string literal, yet the declared type is std::string. That is the
    // type a read has to ask for.
    EXPECT_EQ(p.get<std::string>("label"), "none");
    p.set("servers", "64");
    p.set("big", "-9223372036854775808");
    p.set("rate", "1e-3");
    p.set("fast", "true");
    p.set("label", "two words");
    p.set("discipline", "lifo");
    EXPECT_EQ(p.get<int>("servers"), 64);
    // The lowest long long has no positive counterpart in the type, so parsing the digits first
    // and negating them afterwards would overflow. The case catches that.
    EXPECT_EQ(p.get<long long>("big"), std::numeric_limits<long long>::min());
    // An exact comparison is right here: "1e-3" and the literal 0.001 denote the same decimal, and
    // both round to the same nearest double.
    EXPECT_EQ(p.get<double>("rate"), 0.001);
    EXPECT_TRUE(p.get<bool>("fast"));
    EXPECT_EQ(p.get<std::string>("label"), "two words");
    EXPECT_EQ(p.get<std::string>("discipline"), "lifo");
    // The list comes in declaration order and includes the untouched parameters: count and offset
    // still show their defaults. The rate was set as "1e-3" but is listed as 0.001.
    const std::vector<ParameterValue> expected = {
        {"servers", ParameterKind::integer, "64"}, {"count", ParameterKind::integer, "0"},
        {"big", ParameterKind::integer, "-9223372036854775808"}, {"rate", ParameterKind::real, "0.001"},
        {"offset", ParameterKind::real, "0"}, {"fast", ParameterKind::flag, "true"},
        {"label", ParameterKind::text, "two words"}, {"discipline", ParameterKind::choice, "lifo"}};
    EXPECT_EQ(p.values(), expected);
}

// One read that must throw. The read is a function because the type asked for is a template
// argument of get() and cannot be stored as data.
struct MisuseCase {
    const char* name;
    // Takes the parameters as const, so a case can read but not set.
    std::function<void(const Parameters&)> read;
    const char* message;
    friend void PrintTo(const MisuseCase& c, std::ostream* out) { *out << c.name; }
};

// The type must match exactly, even where no value would be lost: an int is not handed out as long
// long or double. The messages name C++ types and not kinds, which is why the choice discipline
// appears as std::string. For an unknown name the message lists the declared ones in order, so it
// depends on sample().
const MisuseCase misuseCases[] = {
    {"undeclared_name", [](const Parameters& p) { p.get<int>("sevrers"); },
        "parameter \"sevrers\" is not declared (the declared ones: servers, count, big, rate, offset, fast, label, "
        "discipline)"},
    {"int_read_as_long_long", [](const Parameters& p) { p.get<long long>("servers"); },
        "parameter \"servers\" is declared as int, not read as long long"},
    {"int_read_as_double", [](const Parameters& p) { p.get<double>("servers"); },
        "parameter \"servers\" is declared as int, not read as double"},
    {"real_read_as_int", [](const Parameters& p) { p.get<int>("rate"); },
        "parameter \"rate\" is declared as double, not read as int"},
    {"flag_read_as_text", [](const Parameters& p) { p.get<std::string>("fast"); },
        "parameter \"fast\" is declared as bool, not read as std::string"},
    {"choice_read_as_int", [](const Parameters& p) { p.get<int>("discipline"); },
        "parameter \"discipline\" is declared as std::string, not read as int"},
};

class ReadMisuse : public ::testing::TestWithParam<MisuseCase> {};

// Runs the read of the case against a fresh sample() and compares the whole message.
TEST_P(ReadMisuse, ThrowsNamingTheParameter)
{
    try {
        // The temporary from sample() lives until the end of this statement, long enough for the
        // read that refers to it.
        GetParam().read(sample());
        FAIL() << "read";
    } catch (const ParameterError& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadMisuse, ::testing::ValuesIn(misuseCases), sim::testing::CaseName{});

// With nothing declared there is no list to offer, so the message ends in "(none are)" where it
// would otherwise name the declared parameters.
TEST(Parameters, NoneDeclaredSaysSo)
{
    try {
        Parameters().get<int>("servers");
        FAIL() << "read";
    } catch (const ParameterError& error) {
        EXPECT_STREQ(error.what(), "parameter \"servers\" is not declared (none are)");
    }
}

// A set of declarations made on empty Parameters, with the error they leave behind.
struct DeclarationCase {
    const char* name;
    // Takes the parameters by mutable reference, so a case can make several declarations in a
    // chosen order or, as every_kind does, replace the whole object.
    std::function<void(Parameters&)> declare;
    // The declaration error, "" when every declaration is taken.
    const char* error;
    friend void PrintTo(const DeclarationCase& c, std::ostream* out) { *out << c.name; }
};

// A refused declaration does not throw. It leaves its reason for declarationError(), and range()
// and choices() can still be chained to it. The default is checked against the range or the
// choices when these are given: a default of 0 with range(1, 64) is an error. Bounds may be
// infinite, but a bound that is NaN is refused, as is a default that is infinite or NaN. A message
// with an open upper bound says "at least 0.5" and names no upper limit.
const DeclarationCase declarationCases[] = {
    {"every_kind", [](Parameters& p) { p = sample(); }, ""},
    {"underscores_and_digits", [](Parameters& p) { p.declare("run_length2", 1.0, ""); }, ""},
    {"range_of_one_value", [](Parameters& p) { p.declare("servers", 5, "").range(5, 5); }, ""},
    {"real_range_open_below", [](Parameters& p) { p.declare("drift", -1.0, "").range(-infinity, 0.0); }, ""},
    {"flag_beside_an_unrelated_no_name", [](Parameters& p) {
         // A flag cache also claims the option --no-cache. The name no-limit starts the same way
         // but belongs to no declared flag, so the two do not clash.
         p.declare("cache", true, "");
         p.declare("no-limit", 1, "");
     }, ""},
    {"empty_name", [](Parameters& p) { p.declare("", 1, ""); },
        "parameter \"\": a name is letters, digits, - and _, starting with a letter"},
    {"name_starting_with_a_digit", [](Parameters& p) { p.declare("3servers", 1, ""); },
        "parameter \"3servers\": a name is letters, digits, - and _, starting with a letter"},
    {"name_with_dashes_before", [](Parameters& p) { p.declare("--servers", 1, ""); },
        "parameter \"--servers\": a name is letters, digits, - and _, starting with a letter"},
    {"name_with_a_blank", [](Parameters& p) { p.declare("arrival rate", 1.0, ""); },
        "parameter \"arrival rate\": a name is letters, digits, - and _, starting with a letter"},
    {"standard_option", [](Parameters& p) { p.declare("seed", 1, ""); },
        "parameter \"seed\": the name of one of the experiment's own options or of a column of its tables"},
    {"table_column", [](Parameters& p) { p.declare("n", 1, ""); },
        "parameter \"n\": the name of one of the experiment's own options or of a column of its tables"},
    {"declared_twice", [](Parameters& p) {
         // The second declaration has another type. The name alone decides, so this is refused as
         // a repetition all the same.
         p.declare("servers", 1, "");
         p.declare("servers", 2.0, "");
     }, "parameter \"servers\": declared twice"},
    {"flag_after_its_no_name", [](Parameters& p) {
         // The clash between a flag and its no- name is found in either order. Here the flag comes
         // second and is the one refused; in the next case the no- name comes second.
         p.declare("no-cache", 1, "");
         p.declare("cache", true, "");
     }, "parameter \"cache\": its option --no-cache, which sets the flag to false, is parameter no-cache's"},
    {"no_name_after_its_flag", [](Parameters& p) {
         p.declare("cache", true, "");
         p.declare("no-cache", "x", "");
     }, "parameter \"no-cache\": --no-cache is the option that sets flag cache to false"},
    {"real_default_infinite", [](Parameters& p) { p.declare("rate", infinity, ""); },
        "parameter \"rate\": the default of a real must be a finite number"},
    {"real_default_not_a_number", [](Parameters& p) { p.declare("rate", std::nan(""), ""); },
        "parameter \"rate\": the default of a real must be a finite number"},
    {"text_default_with_a_line_end", [](Parameters& p) { p.declare("label", "a\nb", ""); },
        "parameter \"label\": the default holds a control character"},
    {"empty_range", [](Parameters& p) { p.declare("servers", 3, "").range(5, 1); },
        "parameter \"servers\": the range from 5 to 1 is empty"},
    {"default_outside_the_range", [](Parameters& p) { p.declare("servers", 0, "").range(1, 64); },
        "parameter \"servers\": the default must be from 1 to 64, not 0"},
    {"real_default_outside_the_range", [](Parameters& p) { p.declare("rate", 0.0, "").range(0.5, infinity); },
        "parameter \"rate\": the default must be at least 0.5, not 0"},
    {"real_bound_not_a_number", [](Parameters& p) { p.declare("rate", 1.0, "").range(0.0, std::nan("")); },
        "parameter \"rate\": a bound of its range is not a number"},
    {"no_choices", [](Parameters& p) { p.declare("discipline", "fifo", "").choices({}); },
        "parameter \"discipline\": no choices"},
    {"choice_given_twice", [](Parameters& p) { p.declare("discipline", "fifo", "").choices({"fifo", "lifo", "fifo"}); },
        "parameter \"discipline\": choice fifo is given twice"},
    {"choice_not_a_word", [](Parameters& p) { p.declare("discipline", "fifo", "").choices({"fifo", "last in"}); },
        "parameter \"discipline\": choice \"last in\" is not a word of letters, digits and . _ + -"},
    {"default_not_a_choice", [](Parameters& p) { p.declare("discipline", "siro", "").choices({"fifo", "lifo"}); },
        "parameter \"discipline\": the default \"siro\" is not one of fifo, lifo"},
    {"first_refusal_is_kept", [](Parameters& p) {
         // Both declarations are bad. The error must be that of seed, so the later one for the
         // empty name must not overwrite it.
         p.declare("seed", 1, "");
         p.declare("", 1, "");
     }, "parameter \"seed\": the name of one of the experiment's own options or of a column of its tables"},
};

class Declaration : public ::testing::TestWithParam<DeclarationCase> {};

// Starts from empty Parameters, applies the declarations and compares the recorded error, which is
// empty when the declarations are taken.
TEST_P(Declaration, IsTakenOrRefusedWithItsReason)
{
    Parameters p;
    GetParam().declare(p);
    EXPECT_EQ(p.declarationError(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, Declaration, ::testing::ValuesIn(declarationCases), sim::testing::CaseName{});

TEST(Parameters, ANullTextDefaultIsTheEmptyText)
{
    Parameters p;
    // The cast gives the null pointer the type const char*, so this is a declaration with a text
    // default. A bare nullptr would have the type std::nullptr_t.
    p.declare("label", static_cast<const char*>(nullptr), "");
    EXPECT_EQ(p.declarationError(), "");
    // The null must become an empty std::string at declaration, because constructing a std::string
    // from a null pointer is undefined.
    EXPECT_EQ(p.get<std::string>("label"), "");
}

TEST(Parameters, NegativeZeroIsDeclaredAndShownAsZero)
{
    Parameters p;
    // The lower bound is a negative zero as well. It compares equal to zero, so the range is an
    // ordinary one from 0 to 1 and the default lies on its bound.
    p.declare("offset", -0.0, "").range(-0.0, 1.0);
    EXPECT_EQ(p.declarationError(), "");
    EXPECT_EQ(writtenValue(p, "offset"), "0");
    // signbit is needed because -0.0 == 0.0 is true: an equality check would pass with the sign
    // still there.
    EXPECT_FALSE(std::signbit(p.get<double>("offset")));
    p.set("offset", "-0");
    // The same rule must hold on the other way in, when the value comes from a text.
    EXPECT_FALSE(std::signbit(p.get<double>("offset")));
}

// A refused declaration must have no effect on the parameters, neither by replacing an earlier one
// of the same name nor by adding a new one.
TEST(Parameters, ARefusedDeclarationIsKeptOut)
{
    Parameters p;
    p.declare("servers", 3, "");
    // Differs from the first declaration in type and default, so the reads below can tell which of
    // the two was kept.
    p.declare("servers", 4.5, "");
    p.declare("seed", 7, "");
    EXPECT_EQ(p.get<int>("servers"), 3);
    // Had the second declaration taken over, this read as double would succeed. It throws because
    // servers is still an int.
    EXPECT_THROW(p.get<double>("servers"), ParameterError);
    EXPECT_THROW(p.get<int>("seed"), ParameterError);
    // One entry is left of three declarations: the repeated servers and the reserved name seed
    // added none.
    EXPECT_EQ(p.values().size(), 1u);
}

} // namespace
} // namespace sim
