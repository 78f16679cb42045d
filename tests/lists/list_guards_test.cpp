// Insertions whose guard refuses them leave every list as it was.

#include <simulation/head.h>

#include <gtest/gtest.h>

#include <functional>

#include "case_name.h"
#include "list_snapshot.h"

namespace sim {
namespace {

using testing::namesBackward;
using testing::namesForward;
using Names = std::vector<std::string>;

// A list h holding a and b, a list other holding c, and a link d in no list.
struct Lists {
    // The names are set before the insertions because a content text holds the names as they were
    // at the list's last change. Naming a after a.into(&h) could leave an older name in the text.
    Lists()
    {
        for (auto [linkage, name] : {std::pair<Linkage*, const char*>{&h, "h"}, {&other, "other"},
                 {&a, "a"}, {&b, "b"}, {&c, "c"}, {&d, "d"}})
            linkage->setName(name);
        a.into(&h);
        b.into(&h);
        c.into(&other);
    }
    // The heads are declared before the links, so the links are destroyed first and leave their
    // lists while the heads still exist.
    Head h;
    Head other;
    Link a;
    Link b;
    Link c;
    Link d;
};

struct RefusedCase {
    const char* description;
    // GoogleTest finds this by argument lookup and prints the description for a failing case.
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.description; }
    std::function<void(Lists&)> operation;
};

class RefusedInsertion : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedInsertion, ChangesNothing)
{
    Lists lists;
    GetParam().operation(lists);
    EXPECT_EQ(namesForward(lists.h), (Names{"a", "b"}));
    // The backward walk is checked too, since a half-done relinking can spoil one direction and
    // leave the other intact.
    EXPECT_EQ(namesBackward(lists.h), (Names{"a", "b"}));
    EXPECT_EQ(namesForward(lists.other), (Names{"c"}));
    EXPECT_EQ(lists.h.content(), "a | b");
    EXPECT_EQ(lists.other.content(), "c");
    EXPECT_EQ(lists.a.owner(), &lists.h);
    EXPECT_EQ(lists.b.owner(), &lists.h);
    EXPECT_EQ(lists.c.owner(), &lists.other);
    EXPECT_EQ(lists.d.owner(), nullptr);
}

// Where the moving link is already in a list, the refusal must come before it is taken out: after
// a.into(nullptr), h still reads a, b.
INSTANTIATE_TEST_SUITE_P(Guards, RefusedInsertion,
    ::testing::Values(
        RefusedCase{"into_none", [](Lists& l) { l.a.into(nullptr); }},
        RefusedCase{"follow_none", [](Lists& l) { l.a.follow(nullptr); }},
        RefusedCase{"precede_none", [](Lists& l) { l.c.precede(nullptr); }},
        RefusedCase{"follow_link_in_no_list", [](Lists& l) { l.a.follow(&l.d); }},
        RefusedCase{"precede_link_in_no_list", [](Lists& l) { l.c.precede(&l.d); }},
        RefusedCase{"follow_itself", [](Lists& l) { l.a.follow(&l.a); }},
        RefusedCase{"precede_itself", [](Lists& l) { l.b.precede(&l.b); }},
        RefusedCase{"follow_itself_alone", [](Lists& l) { l.c.follow(&l.c); }},
        RefusedCase{"out_of_no_list", [](Lists& l) { l.d.out(); }},
        RefusedCase{"unlinked_follows_unlinked", [](Lists& l) {
            // e is destroyed when the lambda returns, before the checks, so what they can still
            // see is that d has no owner.
            Link e;
            e.follow(&l.d);
        }}),
    sim::testing::CaseName{});

} // namespace
} // namespace sim
