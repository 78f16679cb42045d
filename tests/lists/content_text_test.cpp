// Display names and the content text that a head keeps of its elements.

#include <simulation/head.h>

#include <gtest/gtest.h>

#include <string>

namespace sim {
namespace {

TEST(DisplayNames, AddressTextIsLowerCaseHexWithoutLeadingZeros)
{
    EXPECT_EQ(addressText(reinterpret_cast<void*>(std::uintptr_t{0x00A00010})), "a00010");
    EXPECT_EQ(addressText(reinterpret_cast<void*>(std::uintptr_t{0x003A4F80})), "3a4f80");
}

TEST(DisplayNames, HeadsAndLinksAreNamedByTheirAddress)
{
    Head head;
    Link link;
    EXPECT_EQ(head.getName(), "Head " + addressText(&head));
    EXPECT_EQ(link.getName(), "Link " + addressText(&link));
    // Lower-case hexadecimal with no leading zero.
    std::string digits = link.getName().substr(5);
    ASSERT_FALSE(digits.empty());
    EXPECT_NE(digits.front(), '0');
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << digits;
}

TEST(DisplayNames, SetNameReplacesTheName)
{
    Link link;
    link.setName("worker");
    EXPECT_EQ(link.getName(), "worker");
}

class ContentText : public ::testing::Test {
protected:
    ContentText()
    {
        a.setName("a");
        b.setName("b");
        c.setName("c");
    }
    Head h;
    Link a;
    Link b;
    Link c;
};

TEST_F(ContentText, FollowsEveryInsertionAndRemoval)
{
    a.into(&h);
    EXPECT_EQ(h.content(), "a");
    b.into(&h);
    c.follow(&h);
    EXPECT_EQ(h.content(), "c | a | b");
    a.out();
    EXPECT_EQ(h.content(), "c | b");
}

TEST_F(ContentText, EmptyNamesAddNoSeparator)
{
    a.setName("");
    a.into(&h);
    b.into(&h);
    EXPECT_EQ(h.content(), "b");
    // After a name the separator is written, even before an empty name.
    c.setName("");
    c.into(&h);
    EXPECT_EQ(h.content(), "b | ");
}

TEST_F(ContentText, TrackingOffKeepsTheLastText)
{
    a.into(&h);
    b.into(&h);
    h.setContentTracking(false);
    EXPECT_FALSE(h.trackContent());
    c.into(&h);
    a.out();
    EXPECT_EQ(h.content(), "a | b");
    EXPECT_EQ(h.refreshContent(), "a | b");

    // Switching tracking back on rebuilds at the next change, not at once.
    h.setContentTracking(true);
    EXPECT_EQ(h.content(), "a | b");
    a.into(&h);
    EXPECT_EQ(h.content(), "b | c | a");
}

TEST_F(ContentText, ANameChangeShowsAfterTheNextChangeOfTheList)
{
    a.into(&h);
    a.setName("renamed");
    EXPECT_EQ(h.content(), "a");
    b.into(&h);
    EXPECT_EQ(h.content(), "renamed | b");
}

} // namespace
} // namespace sim
