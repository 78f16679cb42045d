// The lists against a plain reference: a std::list of element numbers per
// head, the owner of each element, and the content text each head shows.
// Random steps of into, follow, precede, out and clear (with their refused
// forms: none, a link in no list, the link itself), now and then a rename, a
// change of content tracking, or a link or head destroyed and made anew.
// After every step each head is walked both ways and compared element by
// element, with its cardinal(), empty(), first(), last() and content text,
// and every link's owner.

#include <simulation/head.h>
#include <simulation/link.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "int_indexed_vector.h"
#include "stress_sizes.h"

namespace sim {
namespace {

using testing::IntIndexedVector;

constexpr int headCount = 4;
constexpr int linkCount = 12;
constexpr int none = -1;

// A prefix and a number, as names are made here.
std::string numbered(std::string prefix, long number)
{
    prefix += std::to_string(number);
    return prefix;
}

// What the lists should be: element numbers per head, and each head's
// content as its rebuilds have left it.
class ReferenceLists {
public:
    ReferenceLists()
        : members_(headCount)
        , tracking_(headCount, true)
        , content_(headCount)
        , owner_(linkCount, none)
        , names_(linkCount)
    {
    }

    const std::list<int>& members(int h) const { return members_[h]; }
    int owner(int l) const { return owner_[l]; }
    bool tracking(int h) const { return tracking_[h]; }
    const std::string& content(int h) const { return content_[h]; }
    void setName(int l, const std::string& name) { names_[l] = name; }

    void out(int l)
    {
        int h = owner_[l];
        if (h == none)
            return;
        members_[h].remove(l);
        owner_[l] = none;
        refresh(h);
    }

    void into(int l, int h)
    {
        if (h == none)
            return;
        out(l);
        members_[h].push_back(l);
        owner_[l] = h;
        refresh(h);
    }

    // Beside a head (x a head number) or a link (x a link number).
    void follow(int l, bool besideHead, int x) { insertBeside(l, besideHead, x, true); }
    void precede(int l, bool besideHead, int x) { insertBeside(l, besideHead, x, false); }

    void clear(int h)
    {
        while (!members_[h].empty())
            out(members_[h].front());
    }

    void setTracking(int h, bool track) { tracking_[h] = track; }

    // The link's destructor takes it out of its list.
    void destroyLink(int l) { out(l); }

    // The elements of a destroyed head are left in no list; the new head is
    // empty, with tracking on.
    void destroyHead(int h)
    {
        for (int l : members_[h])
            owner_[l] = none;
        members_[h].clear();
        tracking_[h] = true;
        content_[h].clear();
    }

private:
    void insertBeside(int l, bool besideHead, int x, bool after)
    {
        if (x == none)
            return;
        if (!besideHead && (owner_[x] == none || x == l))
            return;
        out(l);
        int h = besideHead ? x : owner_[x];
        auto& list = members_[h];
        auto place = besideHead ? (after ? list.begin() : list.end())
                                : std::next(std::find(list.begin(), list.end(), x), after ? 1 : 0);
        list.insert(place, l);
        owner_[l] = h;
        refresh(h);
    }

    void refresh(int h)
    {
        if (!tracking_[h])
            return;
        std::string text;
        for (int l : members_[h]) {
            if (!text.empty())
                text += " | ";
            text += names_[l];
        }
        content_[h] = text;
    }

    IntIndexedVector<std::list<int>> members_;
    IntIndexedVector<bool> tracking_;
    IntIndexedVector<std::string> content_;
    IntIndexedVector<int> owner_;
    IntIndexedVector<std::string> names_;
};

class ListModelRun {
public:
    explicit ListModelRun(unsigned seed)
        : random_(seed)
    {
        for (int h = 0; h < headCount; ++h)
            makeHead(h);
        for (int l = 0; l < linkCount; ++l)
            makeLink(l);
    }

    // One random step on the lists and the reference; answers what it did.
    std::string step()
    {
        std::ostringstream what;
        int l = pick(linkCount);
        Link& link = *links_[l];
        int roll = pick(100);
        if (roll < 20) {
            int h = pick(20) == 0 ? none : pick(headCount);
            what << "link " << l << " into head " << h;
            link.into(h == none ? nullptr : heads_[h].get());
            reference_.into(l, h);
        } else if (roll < 60) {
            // A place beside which to insert: none, a head or any link,
            // including links in no list and the link itself.
            bool besideHead = false;
            int x = none;
            Linkage* place = nullptr;
            int kind = pick(20);
            if (kind == 0) {
                // none
            } else if (kind < 5) {
                besideHead = true;
                x = pick(headCount);
                place = heads_[x].get();
            } else {
                x = kind == 5 ? l : pick(linkCount);
                place = links_[x].get();
            }
            bool follow = roll < 40;
            what << "link " << l << (follow ? " follows " : " precedes ") << (besideHead ? "head " : "link ") << x;
            if (follow) {
                link.follow(place);
                reference_.follow(l, besideHead, x);
            } else {
                link.precede(place);
                reference_.precede(l, besideHead, x);
            }
        } else if (roll < 80) {
            what << "link " << l << " out";
            link.out();
            reference_.out(l);
        } else if (roll < 85) {
            int h = pick(headCount);
            what << "head " << h << " cleared";
            heads_[h]->clear();
            reference_.clear(h);
        } else if (roll < 89) {
            int h = pick(headCount);
            bool track = pick(2) == 0;
            what << "head " << h << " tracking " << track;
            heads_[h]->setContentTracking(track);
            reference_.setTracking(h, track);
        } else if (roll < 93) {
            // An empty name now and then: it adds no separator to a content.
            std::string name = pick(4) == 0 ? std::string() : numbered(numbered("L", l) + "r", pick(100));
            what << "link " << l << " renamed '" << name << "'";
            link.setName(name);
            reference_.setName(l, name);
        } else if (roll < 98) {
            what << "link " << l << " destroyed and made anew";
            reference_.destroyLink(l);
            makeLink(l);
        } else {
            int h = pick(headCount);
            what << "head " << h << " destroyed and made anew";
            reference_.destroyHead(h);
            makeHead(h);
        }
        return what.str();
    }

    // Every head walked both ways against the reference, with its queries and
    // content, and every link's owner.
    ::testing::AssertionResult agrees() const
    {
        for (int h = 0; h < headCount; ++h) {
            const Head& head = *heads_[h];
            std::vector<const Link*> expected;
            for (int l : reference_.members(h))
                expected.push_back(links_[l].get());
            std::vector<const Link*> forward;
            for (const Link* e = head.first(); e != nullptr && forward.size() <= linkCount; e = e->suc())
                forward.push_back(e);
            std::vector<const Link*> backward;
            for (const Link* e = head.last(); e != nullptr && backward.size() <= linkCount; e = e->pred())
                backward.insert(backward.begin(), e);
            if (forward != expected)
                return ::testing::AssertionFailure() << "head " << h << " walked forward differs";
            if (backward != expected)
                return ::testing::AssertionFailure() << "head " << h << " walked backward differs";
            if (head.cardinal() != static_cast<int>(expected.size()))
                return ::testing::AssertionFailure() << "head " << h << " cardinal " << head.cardinal();
            if (head.empty() != expected.empty())
                return ::testing::AssertionFailure() << "head " << h << " empty " << head.empty();
            if (head.first() != (expected.empty() ? nullptr : expected.front()) ||
                head.last() != (expected.empty() ? nullptr : expected.back()))
                return ::testing::AssertionFailure() << "head " << h << " first or last differs";
            if (head.trackContent() != reference_.tracking(h))
                return ::testing::AssertionFailure() << "head " << h << " tracking " << head.trackContent();
            if (head.content() != reference_.content(h))
                return ::testing::AssertionFailure() << "head " << h << " content '" << head.content()
                                                     << "', expected '" << reference_.content(h) << "'";
        }
        for (int l = 0; l < linkCount; ++l) {
            int h = reference_.owner(l);
            const Link& link = *links_[l];
            if (link.owner() != (h == none ? nullptr : heads_[h].get()))
                return ::testing::AssertionFailure() << "link " << l << " has the wrong owner";
            if (h == none && (link.pred() != nullptr || link.suc() != nullptr))
                return ::testing::AssertionFailure() << "link " << l << " is in no list but has neighbours";
        }
        return ::testing::AssertionSuccess();
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    void makeHead(int h)
    {
        heads_[h] = std::make_unique<Head>();
        heads_[h]->setName(numbered("H", h));
    }

    void makeLink(int l)
    {
        links_[l] = std::make_unique<Link>();
        std::string name = numbered(numbered("L", l) + ".", generation_++);
        links_[l]->setName(name);
        reference_.setName(l, name);
    }

    std::mt19937 random_;
    ReferenceLists reference_;
    // The links are destroyed before the heads, each taking itself out of a
    // head that is still there.
    std::unique_ptr<Head> heads_[headCount];
    std::unique_ptr<Link> links_[linkCount];
    int generation_ = 0;
};

class ListModel : public ::testing::TestWithParam<unsigned> {};

TEST_P(ListModel, EveryStepAgreesWithTheReference)
{
    ListModelRun run(GetParam());
    ASSERT_TRUE(run.agrees()) << "before the first step";
    const long steps = reliability::stressSize(20'000, 20'000, 20'000);
    std::string last = "none";
    for (long i = 1; i <= steps; ++i) {
        std::string what = run.step();
        ASSERT_TRUE(run.agrees()) << "after step " << i << ": " << what << " (the step before: " << last << ")";
        last = what;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ListModel, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
} // namespace sim
