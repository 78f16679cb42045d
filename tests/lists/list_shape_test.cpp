// The shape of a list after insertions and removals: order both ways,
// owners, first/last, cardinal.

#include <simulation/head.h>

#include <gtest/gtest.h>

#include "list_snapshot.h"

namespace sim {
namespace {

using testing::namesBackward;
using testing::namesForward;
using Names = std::vector<std::string>;

class ListShape : public ::testing::Test {
protected:
    ListShape()
    {
        // Naming comes before any insertion, so the content texts checked below are built from
        // these names.
        a.setName("a");
        b.setName("b");
        c.setName("c");
        h.setName("h");
        other.setName("other");
    }

    // Every list invariant a test can see: the same order both ways, every
    // element owned by its head, and cardinal matching the walk.
    void expectList(const Head& head, const Names& expected)
    {
        EXPECT_EQ(namesForward(head), expected);
        EXPECT_EQ(namesBackward(head), expected);
        // The cast keeps the comparison between signed values, as cardinal() is compared with an
        // unsigned size.
        EXPECT_EQ(head.cardinal(), static_cast<int>(expected.size()));
        EXPECT_EQ(head.empty(), expected.empty());
        // This loop ends only because suc() of the last element is null and does not lead back to
        // the head.
        for (const Link* element = head.first(); element != nullptr; element = element->suc())
            EXPECT_EQ(element->owner(), &head);
    }

    // Members are destroyed in reverse order, so the links go before the heads that may still hold
    // them.
    Head h;
    Head other;
    Link a;
    Link b;
    Link c;
};

TEST_F(ListShape, NewHeadIsEmpty)
{
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(h.first(), nullptr);
    EXPECT_EQ(h.last(), nullptr);
    EXPECT_EQ(h.cardinal(), 0);
    EXPECT_EQ(h.content(), "");
    EXPECT_TRUE(h.trackContent());
    EXPECT_TRUE(h.isHead());
}

TEST_F(ListShape, AbsentHeadAnswersLikeAnEmptyOne)
{
    const Head* absent = nullptr;
    // The free functions take the head as an argument, so a null one can be passed; calling a
    // member through a null pointer would be undefined behaviour.
    EXPECT_EQ(first(absent), nullptr);
    EXPECT_EQ(last(absent), nullptr);
    EXPECT_TRUE(empty(absent));
    EXPECT_EQ(cardinal(absent), 0);
}

TEST_F(ListShape, NewLinkIsInNoList)
{
    EXPECT_EQ(a.pred(), nullptr);
    EXPECT_EQ(a.suc(), nullptr);
    EXPECT_EQ(a.owner(), nullptr);
    EXPECT_FALSE(a.isHead());
    // Taking out a link that is in no list is allowed and changes nothing.
    a.out();
    EXPECT_EQ(a.owner(), nullptr);
}

TEST_F(ListShape, IntoAppendsInOrder)
{
    a.into(&h);
    b.into(&h);
    c.into(&h);
    expectList(h, {"a", "b", "c"});
    EXPECT_EQ(h.first(), &a);
    EXPECT_EQ(h.last(), &c);
    // At the ends the neighbours read as null, not as the head.
    EXPECT_EQ(a.pred(), nullptr);
    EXPECT_EQ(c.suc(), nullptr);
    EXPECT_EQ(b.pred(), &a);
    EXPECT_EQ(b.suc(), &c);
    EXPECT_EQ(h.content(), "a | b | c");
}

TEST_F(ListShape, FollowAndPrecedeOfAHeadPutTheLinkFirstAndLast)
{
    b.into(&h);
    // Following the head means coming first: the list goes from b to a, b, and then preceding the
    // head adds c at the end.
    a.follow(&h);
    c.precede(&h);
    expectList(h, {"a", "b", "c"});
}

TEST_F(ListShape, FollowAndPrecedeOfALinkInsertBesideIt)
{
    a.into(&h);
    c.into(&h);
    b.follow(&a);
    expectList(h, {"a", "b", "c"});
    // b is already in the list, so it is moved and not entered twice: a, b, c becomes b, a, c.
    b.precede(&a);
    expectList(h, {"b", "a", "c"});
}

TEST_F(ListShape, IntoTheSameHeadMovesTheLinkToTheEnd)
{
    a.into(&h);
    b.into(&h);
    c.into(&h);
    a.into(&h);
    expectList(h, {"b", "c", "a"});
}

TEST_F(ListShape, MovingBetweenListsUpdatesBoth)
{
    a.into(&h);
    b.into(&h);
    c.into(&other);
    // No out() is needed first: follow takes b from h and enters it in other, and both content
    // texts must show it.
    b.follow(&c);
    expectList(h, {"a"});
    expectList(other, {"c", "b"});
    EXPECT_EQ(h.content(), "a");
    EXPECT_EQ(other.content(), "c | b");
}

TEST_F(ListShape, OutJoinsTheNeighbours)
{
    a.into(&h);
    b.into(&h);
    c.into(&h);
    b.out();
    expectList(h, {"a", "c"});
    EXPECT_EQ(b.owner(), nullptr);
    EXPECT_EQ(b.pred(), nullptr);
    EXPECT_EQ(b.suc(), nullptr);
}

TEST_F(ListShape, ClearLeavesEveryElementInNoList)
{
    a.into(&h);
    b.into(&h);
    c.into(&h);
    h.clear();
    expectList(h, {});
    EXPECT_EQ(h.content(), "");
    for (Link* element : {&a, &b, &c}) {
        EXPECT_EQ(element->owner(), nullptr);
        EXPECT_EQ(element->suc(), nullptr);
    }
}

TEST_F(ListShape, DestroyingALinkTakesItOut)
{
    a.into(&h);
    {
        // The inner block ends the link's life while it stands between a and b, so its destructor
        // has to join those two.
        Link temporary;
        temporary.setName("t");
        temporary.into(&h);
        b.into(&h);
        expectList(h, {"a", "t", "b"});
    }
    expectList(h, {"a", "b"});
    EXPECT_EQ(h.content(), "a | b");
}

TEST_F(ListShape, DestroyingAHeadLeavesItsElementsInNoList)
{
    // The head is made with new so that it can die before its elements, the reverse of the
    // fixture's own order.
    auto* temporary = new Head;
    a.into(temporary);
    b.into(temporary);
    delete temporary;
    EXPECT_EQ(a.owner(), nullptr);
    EXPECT_EQ(b.owner(), nullptr);
    // The former elements can be used again at once.
    b.into(&h);
    // b goes in before a, so the expected order b, a can come only from these new insertions.
    a.into(&h);
    expectList(h, {"b", "a"});
}

} // namespace
} // namespace sim
