// The display texts, read only now and then, against an eager reference.
//
// The library writes a head's content text and a notice's name only when they
// are read; the reference here computes both at once, at every change, as
// the texts are defined: a content text is the names of the elements as they
// were at the list's last insertion or removal (while tracking was on), a
// notice's name is built from its time and its process's name as they were at
// its last rank or refreshName. Random steps move plain links, processes and
// notices between heads, rename links and processes, rank and refresh
// notices, replace notices, switch tracking and refresh contents. The texts
// are read only at random moments, so that many changes and renames pile up
// between two reads, and each read must give what the reference holds.

#include <simulation/event_notice.h>
#include <simulation/head.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "int_indexed_vector.h"
#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::IntIndexedVector;
using testing::ScriptedProcess;

constexpr int headCount = 4;
// Head 0 stands in for the sequencing set; only notices ever enter it.
constexpr int setHead = 0;
constexpr int plainCount = 8;
constexpr int processCount = 4;
constexpr int noticeCount = 6;

// Times whose texts take each notation: fixed, with no point, exponent.
constexpr double times[] = {0, 0.05, 1.0 / 3, 5, 12.5, 10080, 10080.000001, 1234567890, 1e12, -2.5};

// A prefix and a number, as names are made here.
std::string numbered(std::string prefix, long number)
{
    prefix += std::to_string(number);
    return prefix;
}

class TextRun {
public:
    explicit TextRun(unsigned seed)
        : random_(seed)
        , content_(headCount)
        , tracking_(headCount, true)
    {
        for (int h = 0; h < headCount; ++h) {
            heads_.push_back(std::make_unique<Head>());
            rename(*heads_.back(), numbered("H", h));
        }
        SQS = heads_[setHead].get();
        for (int p = 0; p < processCount; ++p) {
            processes_.push_back(std::make_unique<ScriptedProcess>(ScriptedProcess::Body{}, false));
            rename(*processes_.back(), numbered("P", p));
        }
        for (int l = 0; l < plainCount; ++l) {
            plain_.push_back(std::make_unique<Link>());
            rename(*plain_.back(), numbered("L", l));
        }
        for (int n = 0; n < noticeCount; ++n)
            notices_.push_back(makeNotice());
    }

    ~TextRun()
    {
        notices_.clear();
        plain_.clear();
        processes_.clear();
        SQS = nullptr;
    }

    TextRun(const TextRun&) = delete;
    TextRun& operator=(const TextRun&) = delete;

    // One random step on the lists and the reference; answers what it did.
    std::string step()
    {
        std::ostringstream what;
        int roll = pick(100);
        if (roll < 45) {
            moveOrTakeOut(what);
        } else if (roll < 60) {
            Linkage& x = pick(2) == 0 ? static_cast<Linkage&>(*plain_[pick(plainCount)])
                                      : static_cast<Linkage&>(*processes_[pick(processCount)]);
            std::string name = freshName();
            what << "'" << x.getName() << "' renamed '" << name << "'";
            rename(x, name);
        } else if (roll < 70) {
            EventNotice& n = *notices_[pick(noticeCount)];
            bool prior = pick(2) == 0;
            what << "notice '" << names_[&n] << "' ranked, prior " << prior;
            takeOut(n);
            n.rank(prior);
            names_[&n] = noticeName(n);
            changed(setHead);
        } else if (roll < 77) {
            EventNotice& n = *notices_[pick(noticeCount)];
            what << "notice '" << names_[&n] << "' refreshName";
            n.refreshName();
            names_[&n] = noticeName(n);
        } else if (roll < 82) {
            int i = pick(noticeCount);
            what << "notice '" << names_[notices_[i].get()] << "' replaced";
            Head* owner = notices_[i]->owner();
            names_.erase(notices_[i].get());
            // The destructor takes the notice out of its list.
            notices_[i].reset();
            if (owner != nullptr)
                changed(indexOf(owner));
            notices_[i] = makeNotice();
        } else if (roll < 87) {
            int h = pick(headCount);
            bool track = pick(2) == 0;
            what << "head " << h << " tracking " << track;
            heads_[h]->setContentTracking(track);
            tracking_[h] = track;
        } else if (roll < 92) {
            int h = pick(headCount);
            what << "head " << h << " refreshContent";
            if (tracking_[h])
                content_[h] = eagerContent(h);
            answer_ = heads_[h]->refreshContent();
            expectedAnswer_ = content_[h];
        } else {
            int h = pick(headCount);
            what << "head " << h << " cleared";
            if (!heads_[h]->empty()) {
                heads_[h]->clear();
                changed(h);
            }
        }
        return what.str();
    }

    // Reads some texts now: most often one, now and then every one.
    ::testing::AssertionResult readSome()
    {
        if (answer_ != expectedAnswer_)
            return ::testing::AssertionFailure()
                << "refreshContent answered '" << answer_ << "', expected '" << expectedAnswer_ << "'";
        if (pick(10) == 0)
            return readAll();
        if (pick(2) == 0)
            return readContent(pick(headCount));
        return readName(*elements()[static_cast<std::size_t>(pick(static_cast<int>(elements().size())))]);
    }

    // Reads come at random moments, about one step in eight, and after each
    // refreshContent, whose answer is checked then.
    bool timeToRead() { return pick(8) == 0 || answer_ != expectedAnswer_; }

    ::testing::AssertionResult readAll()
    {
        for (int h = 0; h < headCount; ++h) {
            if (auto result = readContent(h); !result)
                return result;
        }
        for (Link* element : elements()) {
            if (auto result = readName(*element); !result)
                return result;
        }
        return ::testing::AssertionSuccess();
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    std::string freshName()
    {
        switch (pick(4)) {
        case 0:
            return "";
        case 1:
            // Beyond a short string's own storage.
            return numbered("a name longer than any short string keeps ", serial_++);
        default:
            return numbered("n", serial_++);
        }
    }

    void rename(Linkage& x, const std::string& name)
    {
        x.setName(name);
        names_[&x] = name;
    }

    std::unique_ptr<EventNotice> makeNotice()
    {
        double t = times[pick(static_cast<int>(std::size(times)))];
        auto n = std::make_unique<EventNotice>(t, processes_[pick(processCount)].get());
        names_[n.get()] = noticeName(*n);
        return n;
    }

    // The eager name: built now from the time and the process's name now.
    std::string noticeName(const EventNotice& n) { return "Event at " + timeText(n.evtime()) + " on " + names_[n.proc()]; }

    std::vector<Link*> elements() const
    {
        std::vector<Link*> all;
        for (const auto& l : plain_)
            all.push_back(l.get());
        for (const auto& p : processes_)
            all.push_back(p.get());
        for (const auto& n : notices_)
            all.push_back(n.get());
        return all;
    }

    int indexOf(const Head* h) const
    {
        for (int i = 0; i < headCount; ++i) {
            if (heads_[i].get() == h)
                return i;
        }
        return -1;
    }

    std::string eagerContent(int h)
    {
        std::string text;
        for (Link* e = heads_[h]->first(); e != nullptr; e = e->suc()) {
            if (!text.empty())
                text += " | ";
            text += names_[e];
        }
        return text;
    }

    // An insertion into or a removal from head h: the eager rebuild.
    void changed(int h)
    {
        if (tracking_[h])
            content_[h] = eagerContent(h);
    }

    void takeOut(Link& e)
    {
        Head* owner = e.owner();
        e.out();
        if (owner != nullptr)
            changed(indexOf(owner));
    }

    // into, follow, precede (with their refused forms) or out, for a random
    // element; plain links and processes never enter the sequencing set.
    void moveOrTakeOut(std::ostringstream& what)
    {
        std::vector<Link*> all = elements();
        Link& e = *all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
        bool isNotice = dynamic_cast<EventNotice*>(&e) != nullptr;
        auto allowedHead = [&] {
            int h = pick(headCount);
            return !isNotice && h == setHead ? 1 : h;
        };
        Head* before = e.owner();
        bool done = true;
        int kind = pick(4);
        if (kind == 0) {
            what << "'" << names_[&e] << "' out";
            e.out();
            done = before != nullptr;
        } else if (kind == 1) {
            int h = pick(10) == 0 ? -1 : allowedHead();
            what << "'" << names_[&e] << "' into head " << h;
            e.into(h < 0 ? nullptr : heads_[h].get());
            done = h >= 0;
        } else {
            Linkage* place = nullptr;
            int choice = pick(10);
            if (choice < 3) {
                place = heads_[allowedHead()].get();
            } else if (choice < 9) {
                Link* x = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
                if (isNotice || x->owner() != heads_[setHead].get())
                    place = x;
            }
            // The guard: none, a link in no list, and the link itself refuse.
            done = place != nullptr && place != &e && (place->isHead() || static_cast<Link*>(place)->owner() != nullptr);
            what << "'" << names_[&e] << (kind == 2 ? "' follows '" : "' precedes '")
                 << (place == nullptr ? "none" : names_[place]) << "'";
            if (kind == 2)
                e.follow(place);
            else
                e.precede(place);
        }
        if (!done)
            return;
        if (before != nullptr)
            changed(indexOf(before));
        if (e.owner() != nullptr && e.owner() != before)
            changed(indexOf(e.owner()));
    }

    ::testing::AssertionResult readContent(int h)
    {
        const std::string& text = heads_[h]->content();
        if (text != content_[h])
            return ::testing::AssertionFailure()
                << "head " << h << " content '" << text << "', expected '" << content_[h] << "'";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult readName(const Link& e)
    {
        std::string name = e.getName();
        if (name != names_[&e])
            return ::testing::AssertionFailure() << "named '" << name << "', expected '" << names_[&e] << "'";
        return ::testing::AssertionSuccess();
    }

    std::mt19937 random_;
    long serial_ = 0;
    // The reference: every object's eager name, each head's eager content.
    std::map<const Linkage*, std::string> names_;
    IntIndexedVector<std::string> content_;
    IntIndexedVector<bool> tracking_;
    std::string answer_;
    std::string expectedAnswer_;

    IntIndexedVector<std::unique_ptr<Head>> heads_;
    IntIndexedVector<std::unique_ptr<ScriptedProcess>> processes_;
    IntIndexedVector<std::unique_ptr<Link>> plain_;
    IntIndexedVector<std::unique_ptr<EventNotice>> notices_;
};

class TextExactness : public ::testing::TestWithParam<unsigned> {};

TEST_P(TextExactness, EveryReadGivesWhatTheEagerRebuildGives)
{
    TextRun run(GetParam());
    std::string recent;
    for (int i = 1; i <= 20'000; ++i) {
        std::string what = run.step();
        recent = what + "; " + recent.substr(0, 400);
        if (run.timeToRead()) {
            ASSERT_TRUE(run.readSome()) << "after step " << i << " (latest first): " << recent;
        }
    }
    ASSERT_TRUE(run.readAll()) << "at the end";
}

INSTANTIATE_TEST_SUITE_P(Seeds, TextExactness, ::testing::Values(1u, 2u, 3u, 4u, 5u));

} // namespace
} // namespace sim
