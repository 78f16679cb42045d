// Input outside what an operation means, for the lists and the process
// kernel: every such case has a defined outcome, and each row of the tables
// below goes through one and checks that outcome exactly. A crash fails the
// test program, a hang fails it on CTest's timeout.

#include <simulation/event_notice.h>
#include <simulation/head.h>
#include <simulation/link.h>
#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include "platform/thread_layer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "kernel_fixtures.h"
#include "sqs_invariants.h"
#include "special_values.h"

namespace sim {
namespace {

using testing::ScriptedProcess;
using testing::sequencingSetIsSound;

using testing::infinity;
using testing::notANumber;

std::string yesNo(bool value) { return value ? "yes" : "no"; }
// Takes a Linkage, so heads, links, notices and processes can all be passed, and turns a null
// answer into the word "none" instead of dereferencing it.
std::string nameOf(const Linkage* x) { return x == nullptr ? "none" : x->getName(); }

// ---------------------------------------------------------------------------
// Lists. A list h holding a and b, a list other holding c, an empty list e and
// a link d in no list. A row does one thing to them, may answer what some
// queries gave, and leaves the lists in the layout it names.

struct Lists {
    // Builds the layout that the constant unchanged spells out: into() appends, so a then b gives
    // h[a b]. The link d is named but joins nothing.
    Lists()
    {
        // Only the first pair names its type, because the element type of the braced list is
        // deduced from it; the other pairs are converted to that type.
        for (auto [linkage, name] : {std::pair<Linkage*, const char*>{&h, "h"}, {&other, "other"}, {&e, "e"},
                 {&a, "a"}, {&b, "b"}, {&c, "c"}, {&d, "d"}})
            linkage->setName(name);
        a.into(&h);
        b.into(&h);
        c.into(&other);
    }

    // Each head as "name[elements] 'content'", walked both ways, then the
    // links in no list; anything inconsistent is marked with "!".
    std::string layout() const
    {
        // A list in good order adds only names and content, so one string comparison checks order,
        // owners, neighbours and counts together. With a and b in h the first part reads "h[a b]
        // 'a | b' ".
        std::string text;
        for (const Head* head : {&h, &other, &e}) {
            std::vector<const Link*> forward;
            // The limit of 10 ends the walk if broken links form a ring, so the row fails on its
            // text instead of hanging. It must stay above the number of elements a row puts in one
            // list.
            for (const Link* l = head->first(); l != nullptr && forward.size() < 10; l = l->suc())
                forward.push_back(l);
            std::vector<const Link*> backward;
            // Each element is inserted at the front, so a walk from last to first yields the same
            // vector as the forward walk when pred and suc agree.
            for (const Link* l = head->last(); l != nullptr && backward.size() < 10; l = l->pred())
                backward.insert(backward.begin(), l);
            text += head->getName() + "[";
            for (std::size_t i = 0; i < forward.size(); ++i) {
                if (i > 0)
                    text += " ";
                text += forward[i]->getName();
                // An element can be reachable from a head and still name another owner, for
                // example after a half-finished move, so the owner is compared separately.
                if (forward[i]->owner() != head)
                    text += "!owner";
            }
            text += "] '" + head->content() + "' ";
            if (backward != forward)
                text += "!backward ";
            // The head's own answers are compared with what the walk found: h with a and b must
            // give cardinal 2 and not empty.
            if (head->cardinal() != static_cast<int>(forward.size()) || head->empty() != forward.empty())
                text += "!cardinal ";
        }
        text += "free:";
        // A link with an owner is skipped here. If its owner's list does not reach it either, its
        // name is absent from the text and the comparison fails.
        for (const Link* l : {&a, &b, &c, &d}) {
            if (l->owner() == nullptr) {
                text += " " + l->getName();
                // A link without an owner must have neither neighbour; one left set would lead a
                // later walk into a list the link has left.
                if (l->pred() != nullptr || l->suc() != nullptr)
                    text += "!neighbours";
            }
        }
        return text;
    }

    // The heads are declared before the links, so the links are destroyed first and each leaves
    // its list while the head still exists.
    Head h;
    Head other;
    Head e;
    Link a;
    Link b;
    Link c;
    Link d;
};

// The starting layout, and also the expected result of the rows whose operation must have no
// lasting effect.
const char* const unchanged = "h[a b] 'a | b' other[c] 'c' e[] '' free: d";

// One row: operation acts on fresh lists and returns its answer, which is empty when there is
// nothing to report; layout is the text expected from Lists::layout() afterwards.
struct ListCase {
    const char* name;
    std::function<std::string(Lists&)> operation;
    const char* answer;
    const char* layout;
    friend void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }
};

// Refused moves are mostly tried both on a link in a list and on the free link d. The first must
// keep its place, not merely avoid joining the wrong list: a.follow(&d) leaves a in h, ahead of b.
const ListCase listCases[] = {
    {"into_none", [](Lists& l) { l.a.into(nullptr); l.d.into(nullptr); return std::string(); }, "", unchanged},
    {"follow_none", [](Lists& l) { l.a.follow(nullptr); l.d.follow(nullptr); return std::string(); }, "", unchanged},
    {"precede_none", [](Lists& l) { l.c.precede(nullptr); l.d.precede(nullptr); return std::string(); }, "",
        unchanged},
    {"follow_a_link_in_no_list", [](Lists& l) { l.a.follow(&l.d); return std::string(); }, "", unchanged},
    {"precede_a_link_in_no_list", [](Lists& l) { l.c.precede(&l.d); return std::string(); }, "", unchanged},
    {"a_link_in_no_list_beside_another", [](Lists& l) {
         // x lives only inside the operation, so its owner is answered here; the layout read later
         // can show only that d is still free and without neighbours.
         Link x;
         x.follow(&l.d);
         x.precede(&l.d);
         l.d.follow(&x);
         return nameOf(x.owner());
     },
        "none", unchanged},
    {"follow_itself", [](Lists& l) { l.a.follow(&l.a); l.b.follow(&l.b); return std::string(); }, "", unchanged},
    {"precede_itself", [](Lists& l) { l.a.precede(&l.a); l.b.precede(&l.b); return std::string(); }, "", unchanged},
    {"alone_in_its_list_beside_itself", [](Lists& l) { l.c.follow(&l.c); l.c.precede(&l.c); return std::string(); },
        "", unchanged},
    {"in_no_list_beside_itself", [](Lists& l) { l.d.follow(&l.d); l.d.precede(&l.d); return std::string(); }, "",
        unchanged},
    {"out_of_no_list", [](Lists& l) { l.d.out(); l.d.out(); return std::string(); }, "", unchanged},
    {"out_twice", [](Lists& l) { l.a.out(); l.a.out(); return std::string(); }, "",
        "h[b] 'b' other[c] 'c' e[] '' free: a d"},
    {"clear_an_empty_list", [](Lists& l) { l.e.clear(); return std::string(); }, "", unchanged},
    {"clear_twice", [](Lists& l) { l.h.clear(); l.h.clear(); return std::string(); }, "",
        "h[] '' other[c] 'c' e[] '' free: a b d"},
    {"queries_of_an_absent_head", [](Lists&) {
         const Head* absent = nullptr;
         // The free functions take the head as an argument, so they can answer for a null pointer;
         // calling a member function through one would be undefined.
         return nameOf(first(absent)) + " " + nameOf(last(absent)) + " " + yesNo(empty(absent)) + " " +
                std::to_string(cardinal(absent));
     },
        "none none yes 0", unchanged},
    {"queries_of_an_empty_head", [](Lists& l) {
         // The last two queries ask the head itself for its neighbours. With no elements they must
         // answer none, not the head.
         return nameOf(l.e.first()) + " " + nameOf(l.e.last()) + " " + yesNo(l.e.empty()) + " " +
                std::to_string(l.e.cardinal()) + " " + nameOf(l.e.pred()) + " " + nameOf(l.e.suc());
     },
        "none none yes 0 none none", unchanged},
    {"neighbours_at_the_ends_and_in_no_list", [](Lists& l) {
         // The neighbour before the first element and the one after the last are none, not the
         // head, which is what lets loops over suc() and pred() stop at null.
         return nameOf(l.a.pred()) + " " + nameOf(l.b.suc()) + " " + nameOf(l.d.pred()) + " " + nameOf(l.d.suc()) +
                " " + nameOf(l.d.owner());
     },
        "none none none none none", unchanged},
    {"a_destroyed_link_takes_itself_out", [](Lists& l) {
         {
             // x goes into h between a and b, then moves to e, and is destroyed at the closing
             // brace. Both lists must then look untouched: h[a b] shows that the move closed the
             // gap, e[] that the destructor did.
             Link x;
             x.setName("x");
             x.follow(&l.a);
             x.into(&l.e);
         }
         return std::string();
     },
        "", unchanged},
    {"a_destroyed_head_leaves_its_elements_in_no_list", [](Lists& l) {
         // a and c both move to g, which leaves b alone in h and empties other. Destroying g must
         // free both of them, so that c can enter e and a ends up free.
         auto g = std::make_unique<Head>();
         l.a.into(g.get());
         l.c.follow(g.get());
         g.reset();
         // They can join a list again.
         l.c.into(&l.e);
         // Asked after g is gone: the answer none shows that a holds no pointer to the destroyed
         // head.
         return nameOf(l.a.owner());
     },
        "none", "h[b] 'b' other[] '' e[c] 'c' free: a d"},
};

class ListBadInput : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListBadInput, HasItsDefinedOutcome)
{
    // Each row gets its own lists, so what one row moves or clears cannot affect another.
    Lists lists;
    // Stops the row at once if the starting layout is wrong, since the results below would then
    // say nothing about the operation.
    ASSERT_EQ(lists.layout(), unchanged);
    EXPECT_EQ(GetParam().operation(lists), GetParam().answer);
    EXPECT_EQ(lists.layout(), GetParam().layout);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListBadInput, ::testing::ValuesIn(listCases),
    sim::testing::CaseName{});

// ---------------------------------------------------------------------------
// The kernel. Every row runs in a main block that has held until time 10,
// with process B scheduled behind it at 10, process A passive and never run,
// and process T terminated. Each process that runs logs "<name>@<time>" and
// passivates (T just ends). A row does its thing as the main block and may
// answer observations of its own; the test adds the sequencing set (as
// "name@time" words) and the log of who ran.

struct Cast {
    // Makes a passive process that logs its name and the time when it runs. With ends set, the
    // body returns after logging and the process terminates; otherwise it passivates and stays
    // available. The script captures this, so the Cast must stay where it is while its processes
    // can run.
    ScriptedProcess& make(const std::string& name, bool ends = false)
    {
        processes.push_back(std::make_unique<ScriptedProcess>([this, ends](ScriptedProcess& self) {
            if (!ran.empty())
                ran += " ";
            // The name is read when the process runs, not when it is made, because setName() comes
            // after the construction below.
            ran += self.getName() + "@" + timeText(time());
            if (!ends)
                self.passivate();
        }));
        processes.back()->setName(name);
        return *processes.back();
    }
    // Declared before processes, so it is destroyed after them and outlives the scripts that write
    // to it.
    std::string ran;
    // Holding pointers keeps each process at a fixed address when the vector grows, so the
    // references returned by make() stay valid when a row adds another process.
    std::vector<std::unique_ptr<ScriptedProcess>> processes;
};

// What a row may act on. The members are filled by position in the test, so their order must match
// the braces there; queue belongs to the scene and starts empty.
struct InputScene {
    Simulation& main;
    Cast& cast;
    ScriptedProcess& a;
    ScriptedProcess& b;
    ScriptedProcess& t;
    Head queue;
};

// Writes the sequencing set from first to last, so both the times and the order among equal times
// are compared. The cast holds only while the set contains nothing but event notices.
std::string order()
{
    std::string text;
    for (Link* l = first(SQS); l != nullptr; l = l->suc()) {
        auto* notice = static_cast<EventNotice*>(l);
        if (!text.empty())
            text += " ";
        text += notice->proc()->getName() + "@" + timeText(notice->evtime());
    }
    return text.empty() ? "empty" : text;
}

// One row. The test joins the three parts of outcome with " | ", so a row with an empty answer has
// an outcome that starts with a space.
struct KernelCase {
    const char* name;
    std::function<std::string(InputScene&)> operation;
    // "<the row's answer> | <the set> | ran: <log>"
    const char* outcome;
    friend void PrintTo(const KernelCase& c, std::ostream* out) { *out << c.name; }
};

// T ran during the setup, so each log starts with T@0. The second argument of activateAt is prior.
// Without it, A at time 10 goes behind B and waits; with it, A goes ahead of the running main
// block, runs at once and passivates, which leaves A@10. in the log and no A in the set.
const KernelCase kernelCases[] = {
    // Times before the present, or not a number, mean the present; infinity
    // is an ordinary time, after every finite one.
    {"at_not_a_number_is_the_present", [](InputScene& s) { s.a.activateAt(notANumber); return std::string(); },
        " | Simulation@10. B@10. A@10. | ran: T@0."},
    {"at_not_a_number_with_prior_runs_at_once", [](InputScene& s) { s.a.activateAt(notANumber, true); return std::string(); },
        " | Simulation@10. B@10. | ran: T@0. A@10."},
    {"at_before_the_present_is_the_present", [](InputScene& s) { s.a.activateAt(3); return std::string(); },
        " | Simulation@10. B@10. A@10. | ran: T@0."},
    {"at_minus_infinity_is_the_present", [](InputScene& s) { s.a.activateAt(-infinity); return std::string(); },
        " | Simulation@10. B@10. A@10. | ran: T@0."},
    {"delay_not_a_number_is_the_present", [](InputScene& s) { s.a.activateAfterDelay(notANumber); return std::string(); },
        " | Simulation@10. B@10. A@10. | ran: T@0."},
    {"negative_delay_is_the_present", [](InputScene& s) { s.a.activateAfterDelay(-3); return std::string(); },
        " | Simulation@10. B@10. A@10. | ran: T@0."},
    {"delay_minus_infinity_is_the_present", [](InputScene& s) { s.a.activateAfterDelay(-infinity); return std::string(); },
        " | Simulation@10. B@10. A@10. | ran: T@0."},
    {"reactivation_at_a_time_not_a_number_is_the_present", [](InputScene& s) {
         // B already has a notice at 10, so it takes a reactivation to move it. With prior it
         // passes the main block, runs at once and passivates, leaving the main block alone in the
         // set.
         s.b.reactivateAt(notANumber, true);
         return std::string();
     },
        " | Simulation@10. | ran: T@0. B@10."},
    {"at_infinity_is_an_ordinary_last_time", [](InputScene& s) {
         // A is ranked at infinity first, B then goes behind it, and C, with prior, ahead of both:
         // C A B. Equal infinite times follow the same rule as equal finite ones.
         s.a.activateAt(infinity);
         s.b.reactivateAt(infinity);
         s.cast.make("C").activateAt(infinity, true);
         return std::string();
     },
        " | Simulation@10. C@inf A@inf B@inf | ran: T@0."},
    {"delay_infinity_is_an_ordinary_last_time", [](InputScene& s) {
         // C is scheduled after A but ranks before it, since 1e300 is still finite.
         s.a.activateAfterDelay(infinity);
         s.cast.make("C").activateAt(1e300);
         return std::string();
     },
        " | Simulation@10. B@10. C@1.e+300 A@inf | ran: T@0."},
    // A hold of 0 or less, or not a number, does nothing and hands nothing over.
    {"hold_not_a_number", [](InputScene& s) { s.main.hold(notANumber); return timeText(time()); },
        "10. | Simulation@10. B@10. | ran: T@0."},
    {"hold_zero_negative_and_minus_infinity", [](InputScene& s) {
         // B waits at the same time 10, so a hold that moved the main block behind its equals
         // would let B run. The absence of B@10. from the log shows that control stayed here.
         s.main.hold(0);
         s.main.hold(-1);
         s.main.hold(-infinity);
         s.main.hold(-0.0);
         return timeText(time());
     },
        "10. | Simulation@10. B@10. | ran: T@0."},
    {"hold_infinity_lets_every_other_process_run_first", [](InputScene& s) {
         // The main block moves behind B, which runs at 10 and passivates. Then the main block is
         // first again and the clock jumps to infinity.
         s.main.hold(infinity);
         return timeText(time());
     },
        "inf | Simulation@inf | ran: T@0. B@10."},
    // Kinds other than the five change nothing, even with reactivation.
    {"kinds_out_of_range_for_a_passive_process", [](InputScene& s) {
         // The values -1 and 5 lie just outside the range 0 to 4. The other arguments are usable
         // ones, so a kind mistaken for a real one would schedule A and show in the set.
         for (int kind : {-1, 5, 6, 100, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
             s.a.activate(false, static_cast<ActivationKind>(kind), 1, &s.b, true);
         return "A idle " + yesNo(s.a.idle());
     },
        "A idle yes | Simulation@10. B@10. | ran: T@0."},
    {"kinds_out_of_range_reactivating", [](InputScene& s) {
         // A reactivation gives a process a new notice, as a later row shows, so comparing the
         // pointers also catches one that put B back at the same place.
         EventNotice* before = s.b.notice();
         for (int kind : {-1, 5, 100}) {
             s.b.activate(true, static_cast<ActivationKind>(kind), 1, &s.main, true);
             s.main.activate(true, static_cast<ActivationKind>(kind), 0, nullptr, true);
         }
         return "same notice " + yesNo(s.b.notice() == before);
     },
        "same notice yes | Simulation@10. B@10. | ran: T@0."},
    // Activations that have no effect.
    {"activating_a_terminated_process", [](InputScene& s) {
         // Goes through all five kinds, with and without reactivation. T has no notice and must
         // not get one, since its body has already ended.
         for (bool reactivate : {false, true}) {
             s.t.activate(reactivate, direct, 0, nullptr, true);
             s.t.activate(reactivate, at, 20, nullptr, true);
             s.t.activate(reactivate, delay, 1, nullptr, false);
             s.t.activate(reactivate, before, 0, &s.b, false);
             s.t.activate(reactivate, after, 0, &s.main, false);
         }
         return "T idle " + yesNo(s.t.idle()) + ", terminated " + yesNo(s.t.isTerminated());
     },
        "T idle yes, terminated yes | Simulation@10. B@10. | ran: T@0."},
    {"activating_a_scheduled_process_without_reactivation", [](InputScene& s) {
         // Plain activation leaves a process that has a notice alone: B neither runs at once nor
         // moves to 50, and the running main block keeps its time too.
         s.b.activateNow();
         s.b.activateAt(50, true);
         s.b.activateBefore(&s.main);
         s.main.activateAt(50);
         return std::string();
     },
        " | Simulation@10. B@10. | ran: T@0."},
    {"before_or_after_none_or_a_process_without_notice", [](InputScene& s) {
         // T has terminated and A is passive, so neither has a notice to be placed beside, and A
         // stays passive just as it does for null.
         s.a.activateBefore(nullptr);
         s.a.activateAfter(nullptr);
         s.a.activateBefore(&s.t);
         s.a.activateAfter(&s.a);
         return "A idle " + yesNo(s.a.idle());
     },
        "A idle yes | Simulation@10. B@10. | ran: T@0."},
    {"reactivation_beside_none_unschedules", [](InputScene& s) {
         // Unlike the plain activation above, this takes B out of the set although there is no
         // partner to place it by. B ends up passive without having run.
         s.b.reactivateAfter(nullptr);
         return "B idle " + yesNo(s.b.idle());
     },
        "B idle yes | Simulation@10. | ran: T@0."},
    // Operations that act only for the current process.
    {"hold_passivate_and_wait_by_a_process_not_current", [](InputScene& s) {
         // The main block makes these calls on other processes. It must not lose control, B must
         // keep its notice at 10, and wait() must not put its caller into the queue.
         s.b.hold(5);
         s.b.passivate();
         s.b.wait(&s.queue);
         s.a.passivate();
         s.a.wait(&s.queue);
         s.t.hold(1);
         return "queue '" + s.queue.content() + "'";
     },
        "queue '' | Simulation@10. B@10. | ran: T@0."},
    {"cancel_of_none_passive_or_terminated", [](InputScene& s) {
         // The process to cancel is the argument, not the object: b.cancel(nullptr) leaves B
         // scheduled.
         s.main.cancel(nullptr);
         s.main.cancel(&s.a);
         s.main.cancel(&s.t);
         s.b.cancel(nullptr);
         return "A idle " + yesNo(s.a.idle());
     },
        "A idle yes | Simulation@10. B@10. | ran: T@0."},
    {"cancel_of_the_current_process_through_another", [](InputScene& s) {
         // If this took the main block out, B would become first in the set while the main block's
         // code was still running.
         s.b.cancel(&s.main);
         s.a.cancel(&s.main);
         return "main current " + yesNo(current() == &s.main);
     },
        "main current yes | Simulation@10. B@10. | ran: T@0."},
    {"wait_on_no_list_passivates_without_joining_one", [](InputScene& s) {
         // B runs and passivates; then R brings the main block back at 11.
         auto& r = s.cast.processes.emplace_back(std::make_unique<ScriptedProcess>([&s](ScriptedProcess&) {
             // By now the main block has given up its notice, so a plain activation is enough to
             // schedule it, at 10 + 1 = 11.
             s.main.activateAfterDelay(1);
         }));
         r->setName("R");
         // Ranks R behind B at 10, so B runs first. R is not built by make(), so it adds nothing
         // to the log, and it ends instead of passivating.
         r->activateAt(time());
         s.main.wait(nullptr);
         return "main in a list " + yesNo(s.main.owner() != nullptr) + ", time " + timeText(time());
     },
        "main in a list no, time 11. | Simulation@11. | ran: T@0. B@10."},
    // Hand-overs that have nobody to go to, or come from the wrong thread.
    {"transfer_control_with_no_current_process", [](InputScene& s) {
         // With B gone the main block is alone in the set, so passivating it next leaves the set
         // empty.
         s.main.cancel(&s.b);
         s.main.passivate(); // the only scheduled process: it goes on running
         // Read before the main block is scheduled again: with an empty set there is no current
         // process and the time reads 0.
         std::string seen = "current " + nameOf(current()) + ", time " + timeText(time());
         s.main.transferControl();
         s.a.transferControl();
         s.a.activateBefore(nullptr); // hands over to nobody
         s.main.reactivateAfter(&s.a);
         // The main block is idle here, so plain activation works. The test needs it too, as it
         // expects the main block to be current after each row.
         s.main.activateNow(); // back in the set, at time 0
         return seen;
     },
        "current none, time 0. | Simulation@0. | ran: T@0."},
    {"transfer_control_from_another_thread", [](InputScene& s) {
         s.b.transferControl(); // called on B from the main block's thread
         s.a.transferControl();
         s.t.transferControl();
         std::string seen = "main current " + yesNo(current() == &s.main);
         s.main.hold(1); // B still runs when its turn comes
         return seen;
     },
        "main current yes | Simulation@11. | ran: T@0. B@10."},
    {"a_process_refused_its_thread_is_harmless_until_it_would_run", [](InputScene& s) {
         // Must come directly before make(), so that R is the process that goes without a thread.
         // R can still be scheduled, cancelled and moved; its last time, 70, is never reached, so
         // it never has to run.
         platform::refuseThreadCreationForTesting(1);
         ScriptedProcess& r = s.cast.make("R");
         r.activateAt(50);
         s.main.cancel(&r);
         r.activateAt(60);
         r.reactivateAfter(&s.b);
         s.main.cancel(&r);
         r.activateAt(70);
         return "R has a thread " + yesNo(r.hasThread());
     },
        "R has a thread no | Simulation@10. B@10. R@70. | ran: T@0."},
    // Queries that answer none or -1 instead of failing.
    {"queries_of_processes_without_notice", [](InputScene& s) {
         // The two none answers have different reasons: A has no notice at all, while B has one
         // but is last in the set. The casts print -1 instead of -1.000000.
         return std::to_string(static_cast<int>(s.a.evtime())) + " " + nameOf(s.a.nextEv()) + " " +
                std::to_string(static_cast<int>(s.t.evtime())) + " " + nameOf(s.b.nextEv());
     },
        "-1 none -1 none | Simulation@10. B@10. | ran: T@0."},
    // The sequencing set keeps its invariants whatever a model does with the
    // list operations: each of these is refused and changes nothing, and the
    // processes run when they are due (the main block holds 1 afterwards).
    {"clearing_the_sequencing_set_is_refused", [](InputScene& s) {
         // The hold afterwards shows that the set still works, not only that it looks right: the
         // main block moves to 11, B runs at 10, and control comes back. The rows below end the
         // same way.
         SQS->clear();
         std::string seen = "first " + nameOf(firstNotice());
         s.main.hold(1);
         return seen;
     },
        "first Event at 10. on Simulation | Simulation@11. | ran: T@0. B@10."},
    {"taking_a_notice_out_of_the_set_is_refused", [](InputScene& s) {
         // Tries both a waiting process's notice and the first one, which belongs to the running
         // main block.
         s.b.notice()->out();
         firstNotice()->out();
         std::string seen = "B idle " + yesNo(s.b.idle()) + ", in " + nameOf(s.b.notice()->owner());
         s.main.hold(1);
         return seen;
     },
        "B idle no, in SQS | Simulation@11. | ran: T@0. B@10."},
    {"moving_a_notice_out_of_the_set_or_within_it_is_refused", [](InputScene& s) {
         s.queue.setName("queue");
         Link beside;
         // Gives the moves below a real element in another list to aim at. The count of 1 in the
         // answer is this link alone, so no notice got in.
         beside.into(&s.queue);
         s.b.notice()->into(&s.queue);
         s.b.notice()->follow(&beside);
         s.b.notice()->precede(&s.queue);
         // The last three moves stay within the set: B to the front, the main block to the end,
         // and the main block behind B. Each would change who runs at 10.
         s.b.notice()->follow(SQS);
         s.main.notice()->precede(SQS);
         s.main.notice()->follow(s.b.notice());
         std::string seen = "queue " + std::to_string(s.queue.cardinal());
         beside.out();
         s.main.hold(1);
         return seen;
     },
        "queue 1 | Simulation@11. | ran: T@0. B@10."},
    {"putting_a_link_into_the_set_is_refused", [](InputScene& s) {
         // A plain link has neither a time nor a process, and order() casts each element of the
         // set to an event notice, so one that got in would make that walk undefined.
         Link stranger;
         stranger.into(SQS);
         stranger.follow(SQS);
         stranger.precede(s.b.notice());
         stranger.follow(s.main.notice());
         std::string seen = "link in " + nameOf(stranger.owner());
         s.main.hold(1);
         return seen;
     },
        "link in none | Simulation@11. | ran: T@0. B@10."},
    {"a_notice_made_by_hand_is_not_ranked_in_a_run", [](InputScene& s) {
         // One for B, which is scheduled (it would have two notices), and one
         // for A, which is passive (it would be scheduled without knowing).
         EventNotice forB(5, &s.b);
         EventNotice forA(10, &s.a);
         // Ranking is tried with prior and without, then the list operations. Both notices are
         // local and end with the operation, so one left in the set would be a dangling element.
         forB.rank(true);
         forA.rank(false);
         forA.into(SQS);
         forA.precede(s.b.notice());
         std::string seen = "in " + nameOf(forB.owner()) + " and " + nameOf(forA.owner()) + ", A idle " +
             yesNo(s.a.idle());
         s.main.hold(1);
         return seen;
     },
        "in none and none, A idle yes | Simulation@11. | ran: T@0. B@10."},
    {"ranking_a_process_notice_again_is_refused", [](InputScene& s) {
         // Both notices are at 10, so ranking B's again with prior would put it ahead of the main
         // block. The first notice must still be the main block's.
         s.b.notice()->rank(true);
         std::string seen = "first " + nameOf(firstNotice());
         s.main.hold(1);
         return seen;
     },
        "first Event at 10. on Simulation | Simulation@11. | ran: T@0. B@10."},
    {"a_notice_that_a_reactivation_replaced_stays_out_of_every_list", [](InputScene& s) {
         s.queue.setName("queue");
         // Keeps the notice B had at 10. After the reactivation B has another one, at 12, and the
         // old one must not enter the queue or return to the set, where B would then stand twice.
         EventNotice* replaced = s.b.notice();
         s.b.reactivateAt(12);
         replaced->into(&s.queue);
         replaced->rank(true);
         replaced->follow(SQS);
         replaced->precede(s.b.notice());
         std::string seen = "replaced in " + nameOf(replaced->owner()) + ", queue " +
             std::to_string(s.queue.cardinal());
         // The main block goes to 10 + 5 = 15, past 12, so B has its turn within the hold. It runs
         // once, at 12 and not at 10.
         s.main.hold(5);
         return seen;
     },
        "replaced in none, queue 0 | Simulation@15. | ran: T@0. B@12."},
};

class KernelBadInput : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelBadInput, HasItsDefinedOutcome)
{
    // Declared outside the run because the ASSERT inside returns only from the lambda. The text
    // then stays empty and the comparison at the end fails as well.
    std::string outcome;
    int status = runSimulation([&](Simulation& main) {
        // Lives inside the body, so the processes are destroyed when the body returns, before
        // runSimulation() does.
        Cast cast;
        ScriptedProcess& t = cast.make("T", true);
        t.activateNow(); // runs to its end at once
        ScriptedProcess& a = cast.make("A");
        ScriptedProcess& b = cast.make("B");
        // Nothing else is scheduled, so the hold just moves the clock to 10. That gives the rows a
        // present later than 0, with room for times before it such as 3.
        main.hold(10);
        // Without prior, B goes behind the main block at the same time and does not run yet.
        b.activateAt(time());
        InputScene scene{main, cast, a, b, t, {}};
        ASSERT_EQ(order(), "Simulation@10. B@10.");
        // Kept in a variable first: inside the sum below, order() and the log could be read before
        // the operation had acted, as the order of operands is not fixed.
        std::string answer = GetParam().operation(scene);
        // Checked after each row, since the order text shows only names and times, not whether the
        // set is consistent inside.
        EXPECT_TRUE(sequencingSetIsSound());
        EXPECT_EQ(current(), &main);
        outcome = answer + " | " + order() + " | ran: " + cast.ran;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(outcome, GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelBadInput, ::testing::ValuesIn(kernelCases),
    sim::testing::CaseName{});

} // namespace
} // namespace sim
