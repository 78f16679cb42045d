#pragma once

// The baselines of the hold model, written without the library, for every
// benchmark that reads the kernel against them and for the profile program:
//
//   floorHold   N contexts switching to each other with a bare Boost.Context
//               jump, ordered by a binary heap of (time, sequence): what any
//               process-oriented kernel pays per event; floorHoldOn runs it
//               on stacks laid out by the caller;
//   heapAlone   the same heap with no switch: pop the first entry, push it
//               again at its time plus an exponential draw, touching one word
//               of the entry's process as the floor's context would;
//   ...Linked   each of them also making the writes of an exact two-way
//               list of notices (NeighbourLinks below): what an event list
//               that is such a list costs beyond its index, at the least.
//
// Each answers the events it made; `start` and `end` are called around the
// events that count (after every context has made its first step).

#include <boost/context/detail/fcontext.hpp>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#include "draws.h"

namespace bench::floor {

namespace fc = boost::context::detail;

struct Entry {
    double time;
    std::uint64_t sequence;
    int who;
    bool operator>(const Entry& other) const
    {
        return time != other.time ? time > other.time : sequence > other.sequence;
    }
};

using Heap = std::priority_queue<Entry, std::vector<Entry>, std::greater<>>;

// The part of an exact two-way list of notices that no index can save. In
// the hold model the notice that moves is the first: when another notice is
// due by its new time, it leaves the front (the next notice becomes the
// first, its link back now the list's head) and goes in between two notices
// further on, whose links it writes. Every notice lies inside a process
// record of its own, as large as a process and allocated one by one as a
// model makes its processes. The two notices of a random time's place among
// N are two random ones: the place is drawn instead of searched, and found
// by a chase from the one behind to the one before it as a list would; no
// index is kept, so that this is a lower bound of the cost of the list alone.
class NeighbourLinks {
public:
    explicit NeighbourLinks(std::size_t n)
    {
        records_.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            records_.push_back(std::make_unique<Record>());
        // Each record's `before` is a record drawn at random (a random ring),
        // so that reaching the notice before a place is a chase to a random
        // record, as in a list in order of time.
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = i;
        for (std::size_t i = n; i > 1; --i)
            std::swap(order[i - 1], order[draw() % i]);
        for (std::size_t i = 0; i < n; ++i)
            records_[order[i]]->before = records_[order[(i + n - 1) % n]].get();
    }

    // The first notice, process `who`'s, goes behind the next one,
    // process `next`'s: the writes of the exact list.
    void relink(int who, int next)
    {
        Record& mine = *records_[static_cast<std::size_t>(who)];
        Record& following = *records_[static_cast<std::size_t>(next)];
        Record* place = records_[draw() % records_.size()].get();
        Record* before = place->before;
        following.pred = nullptr;
        mine.pred = before;
        mine.suc = place;
        before->suc = &mine;
        place->pred = &mine;
    }

private:
    struct Record {
        char front[200] = {};
        // The links that the list writes, and beside them the chase's way
        // to the record before (which the writes leave as it is).
        Record* pred = nullptr;
        Record* suc = nullptr;
        Record* before = nullptr;
        char back[304] = {};
    };
    std::uint64_t draw()
    {
        // xorshift64: a few instructions, so that the draw costs next to
        // nothing beside the links.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::vector<std::unique_ptr<Record>> records_;
    std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
};

// Called once when the counted events start and once when they end.
using Mark = std::function<void()>;

struct HoldRun {
    std::vector<fc::fcontext_t> contexts;
    Heap heap;
    fc::fcontext_t host = nullptr;
    Durations draws;
    double now = 0;
    std::uint64_t sequence = 0;
    std::uint64_t popped = 0;
    std::size_t warmUp = 0;
    std::uint64_t target = 0;
    // Whether each event starts loading the saved registers of the context
    // that runs after the next one.
    bool prefetch = false;
    // When set, each event also makes the writes of an exact two-way list
    // of notices.
    NeighbourLinks* links = nullptr;
    Mark start;
    Mark end;
};

inline HoldRun*& currentHoldRun()
{
    static HoldRun* run = nullptr;
    return run;
}

inline void switchFrom(fc::fcontext_t* mine, fc::fcontext_t to)
{
    fc::transfer_t back = fc::jump_fcontext(to, mine);
    *static_cast<fc::fcontext_t*>(back.data) = back.fctx;
}

// With `linked`, each event also makes the exact list's writes (run.links);
// a parameter of the template, so that the floor without them has no test
// of its own for them.
template <bool linked>
void holdBody(fc::transfer_t transfer)
{
    *static_cast<fc::fcontext_t*>(transfer.data) = transfer.fctx;
    HoldRun& run = *currentHoldRun();
    const auto me = static_cast<int>(run.contexts.size() - run.warmUp); // started in order
    --run.warmUp;
    fc::fcontext_t* mine = &run.contexts[static_cast<std::size_t>(me)];
    run.heap.push({run.now + run.draws.next(), run.sequence++, me});
    if (run.warmUp > 0) {
        switchFrom(mine, run.host);
        run.heap.push({run.now + run.draws.next(), run.sequence++, me});
    }
    for (;;) {
        Entry next = run.heap.top();
        run.heap.pop();
        run.now = next.time;
        if (++run.popped == 1)
            run.start();
        if (run.popped == run.target) {
            run.end();
            switchFrom(mine, run.host);
        }
        if (run.prefetch && !run.heap.empty()) {
            // The context after this one is known now: its saved registers
            // and the frames above them come into the cache meanwhile.
            const char* after = static_cast<const char*>(run.contexts[static_cast<std::size_t>(run.heap.top().who)]);
            __builtin_prefetch(after);
            __builtin_prefetch(after + 64);
        }
        if (next.who != me)
            switchFrom(mine, run.contexts[static_cast<std::size_t>(next.who)]);
        const double then = run.now + run.draws.next();
        if constexpr (linked) {
            if (!run.heap.empty() && run.heap.top().time <= then)
                run.links->relink(me, run.heap.top().who);
        }
        run.heap.push({then, run.sequence++, me});
    }
}

// One context on each stack whose top is in `tops` (each `usable` bytes
// below its top); `events` counted events.
inline std::uint64_t floorHoldOn(const std::vector<char*>& tops, std::size_t usable, std::uint64_t events,
    const Mark& start, const Mark& end, bool prefetch = false, NeighbourLinks* links = nullptr)
{
    HoldRun run;
    currentHoldRun() = &run;
    run.target = events;
    run.warmUp = tops.size();
    run.prefetch = prefetch;
    run.links = links;
    run.start = start;
    run.end = end;
    for (char* top : tops)
        run.contexts.push_back(fc::make_fcontext(top, usable, links != nullptr ? holdBody<true> : holdBody<false>));
    // Every context makes its first step (at time 0) from the host, in
    // order; after the last, the events run on among the contexts until the
    // target, when the host runs again.
    for (std::size_t i = 0; i < tops.size(); ++i)
        switchFrom(&run.host, run.contexts[i]);
    currentHoldRun() = nullptr;
    return run.target;
}

// N contexts on 64 KiB stacks; `events` counted events.
inline std::uint64_t floorHoldWith(std::size_t n, std::uint64_t events, const Mark& start, const Mark& end,
    bool prefetch, NeighbourLinks* links)
{
    constexpr std::size_t stackSize = 64 * 1024;
    std::vector<char*> stacks;
    std::vector<char*> tops;
    for (std::size_t i = 0; i < n; ++i) {
        char* stack = static_cast<char*>(std::malloc(stackSize));
        stacks.push_back(stack);
        tops.push_back(stack + stackSize);
    }
    const std::uint64_t made = floorHoldOn(tops, stackSize, events, start, end, prefetch, links);
    for (char* stack : stacks)
        std::free(stack);
    return made;
}

inline std::uint64_t floorHold(std::size_t n, std::uint64_t events, const Mark& start, const Mark& end)
{
    return floorHoldWith(n, events, start, end, false, nullptr);
}

// The floor with the exact list's links; and the same with the stack top of
// the context after the next one loaded ahead, the cheapest stackful switch
// that bench_stacks measures.
inline std::uint64_t floorHoldLinked(std::size_t n, std::uint64_t events, const Mark& start, const Mark& end)
{
    NeighbourLinks links(n);
    return floorHoldWith(n, events, start, end, false, &links);
}

inline std::uint64_t floorHoldLinkedPrefetched(std::size_t n, std::uint64_t events, const Mark& start,
    const Mark& end)
{
    NeighbourLinks links(n);
    return floorHoldWith(n, events, start, end, true, &links);
}

// Where heapAlone leaves its last time, so that its work is not dropped.
inline volatile double heapSink = 0;

// The heap of N entries alone; with `linked`, with the exact list's writes.
template <bool linked>
std::uint64_t heapAloneWith(std::size_t n, std::uint64_t events, const Mark& start, const Mark& end,
    NeighbourLinks* links)
{
    Heap heap;
    Durations draws;
    std::uint64_t sequence = 0;
    for (std::size_t i = 0; i < n; ++i)
        heap.push({draws.next(), sequence++, static_cast<int>(i)});
    // As in the floor, each event's process has some state of its own: one
    // word that the event touches.
    std::vector<std::uint64_t> touched(n);
    start();
    for (std::uint64_t e = 0; e < events; ++e) {
        Entry next = heap.top();
        heap.pop();
        ++touched[static_cast<std::size_t>(next.who)];
        const double then = next.time + draws.next();
        if constexpr (linked) {
            if (!heap.empty() && heap.top().time <= then)
                links->relink(next.who, heap.top().who);
        }
        heap.push({then, sequence++, next.who});
    }
    end();
    heapSink = heap.top().time + static_cast<double>(touched[0]);
    return events;
}

inline std::uint64_t heapAlone(std::size_t n, std::uint64_t events, const Mark& start, const Mark& end)
{
    return heapAloneWith<false>(n, events, start, end, nullptr);
}

inline std::uint64_t heapAloneLinked(std::size_t n, std::uint64_t events, const Mark& start, const Mark& end)
{
    NeighbourLinks links(n);
    return heapAloneWith<true>(n, events, start, end, &links);
}

} // namespace bench::floor
