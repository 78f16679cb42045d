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

TEST(DisplayNames, ACopyOfANameReadsTheSameAfterARename)
{
    Link link;
    link.setName("before");
    DisplayName kept = link.displayName();
    link.setName("after");
    EXPECT_EQ(kept.text(), "before");
    EXPECT_EQ(link.getName(), "after");
}

TEST(DisplayNames, AComposedNameIsWrittenFromItsNumberAndText)
{
    auto compose = [](std::string& out, double number, const std::string& text) {
        out += text + "#" + std::to_string(static_cast<int>(number));
    };
    DisplayName composed(compose, 7, std::make_shared<const std::string>("n"));
    EXPECT_EQ(composed.text(), "n#7");
    std::string out = "x ";
    composed.appendTo(out);
    EXPECT_EQ(out, "x n#7");
    EXPECT_EQ(*composed.shared(), "n#7");
    // No text stands for the empty one.
    EXPECT_EQ(DisplayName(compose, 1, nullptr).text(), "#1");
    EXPECT_EQ(DisplayName().text(), "");
    EXPECT_EQ(DisplayName("").shared(), nullptr);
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

TEST_F(ContentText, IsWrittenAtTheFirstReadAfterAChange)
{
    a.into(&h);
    EXPECT_TRUE(h.contentPending());
    EXPECT_EQ(h.content(), "a");
    EXPECT_FALSE(h.contentPending());
    // A refused insertion is no change.
    b.follow(&c);
    EXPECT_FALSE(h.contentPending());
}

TEST_F(ContentText, RenamesBeforeTheFirstReadShowTheNamesOfTheLastChange)
{
    a.into(&h);
    b.into(&h);
    // Renamed twice, and once more after leaving and rejoining: the text shows
    // the name that each element had at the last change.
    a.setName("a2");
    a.setName("a3");
    c.into(&h);
    c.setName("c2");
    EXPECT_EQ(h.content(), "a3 | b | c");
    b.out();
    b.setName("b2");
    b.into(&h);
    b.setName("b3");
    EXPECT_EQ(h.content(), "a3 | c2 | b2");
}

TEST_F(ContentText, TrackingOffKeepsTheTextOfTheLastChangeEvenUnread)
{
    a.into(&h);
    a.setName("renamed");
    h.setContentTracking(false);
    b.into(&h);
    EXPECT_EQ(h.content(), "a");
    // refreshContent builds from the names as they are now.
    h.setContentTracking(true);
    EXPECT_EQ(h.refreshContent(), "renamed | b");
}

} // namespace
} // namespace sim
