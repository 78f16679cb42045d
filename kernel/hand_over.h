#pragma once

// The steps that every event takes, inline in the kernel's own sources: the
// check that the calling thread acts for a process, the hand-over to the
// process of the first notice, and the taking of the processor afterwards.
// On fibers the hand-over is the fiber layer's direct switch; on threads it
// is ProcessThread::switchTo, the resume of the next and the suspension of
// the caller.

#include <simulation/main_block.h>
#include <simulation/process.h>

#include "context.h"
#include "kernel_access.h"
#include "notice_set.h"
#include "observer.h"
#include "platform/fiber/fiber_thread.h"
#include "platform/thread_layer.h"

#include <cstddef>
#include <cstdint>

namespace sim {

namespace detail {

// What the test of a process waiting in a resource's acquire reads when the
// process is woken: a hand-over that finds the test would fail again makes
// the process's next wait itself (Process::afterRewaits). It lives in the
// waiting acquire's frame, on the process's own stack.
struct Rewait {
    // The resource's queue, its free units, and its token of life.
    Head* queue;
    const int* available;
    const bool* alive;
    int wanted;
    // Whether the woken process would find the units short and wait again.
    bool staysShort() const { return *alive && *available < wanted; }
};

// Offers a rewait for the length of one wait of a process; the process's
// own thread takes it back however the wait ends.
class RewaitMark {
public:
    RewaitMark(Process& process, const Rewait& rewait)
        : process_(process)
    {
        KernelAccess::rewaitOf(process) = &rewait;
    }
    ~RewaitMark() { KernelAccess::rewaitOf(process_) = nullptr; }
    RewaitMark(const RewaitMark&) = delete;
    RewaitMark& operator=(const RewaitMark&) = delete;

private:
    Process& process_;
};

} // namespace detail

inline bool Process::runsOnCallingThread() const
{
    if (onFiber_)
        return platform::fibers::runningFiber == handle_;
    return handle_ != nullptr && platform::isCallingThread(*handle_);
}

inline bool Process::actsForItself() const
{
    const detail::Context* context = context_.get();
    return context != nullptr && context->runner == this && !stopping_.load(std::memory_order_relaxed) &&
        runsOnCallingThread();
}

inline bool Process::wakeBehind(Process& place, detail::Context& context)
{
    detail::NoticeSet* set = context.notices;
    EventNotice* beside = place.notice_;
    const detail::Context* own = context_.get();
    const detail::Context* placeOwn = place.context_.get();
    if (set == nullptr || beside == nullptr || detail::observed(context) || (own != nullptr && own != &context) ||
        (placeOwn != nullptr && placeOwn != &context))
        return false;
    // A terminated or scheduled process is not activated.
    if (terminated_ || notice_ != nullptr)
        return true;
    if (context_ == nullptr && context.block != nullptr)
        context_ = detail::KernelAccess::sharedContextOf(*context.block);
    EventNotice& fresh = spareNotice();
    fresh.evtime_ = beside->evtime_;
    set->linkBeside(fresh, *beside, true);
    notice_ = &fresh;
    // Behind another notice, so the first notice, and with it the process
    // that is current, stays as it was: activate's hand-over would return.
    return true;
}

inline bool detail::KernelAccess::wakeBehind(Process& process, Process& place, Context& context)
{
    return process.wakeBehind(place, context);
}

inline bool detail::KernelAccess::actsForItself(const Process& process) { return process.actsForItself(); }

inline void Process::takeProcessor()
{
    detail::Context* context = context_.get();
    if (context == nullptr)
        return;
    detail::bind(context);
    context->runner = this;
    if (!context->ended.empty())
        context->reapEnded();
}

inline void Process::switchToProcess(Process& next)
{
    // A next without a thread ends the program with a message.
    if (!next.hasThread())
        resumeProcess(&next);
    try {
        // Between two fibers the switch is made here, with no frame of its
        // own on this process's stack.
        if (onFiber_ && next.onFiber_)
            platform::fibers::switchTo(platform::fibers::fiberOf(handle_), platform::fibers::fiberOf(next.handle_));
        else
            switchTo(next);
    } catch (const platform::StopRequest&) {
        // This process is being destroyed: it unwinds and may not act again.
        stopping_ = true;
        throw;
    }
    takeProcessor();
}

namespace detail {

// Starts loading the cache lines of [begin, end), for reading or writing:
// one line every 64 bytes from begin on, and the line of the last byte.
// Always inline: a function whose only effect is a prefetch counts as one
// without effects, and the compiler drops its calls.
template <int forWrite>
[[gnu::always_inline]] inline void loadLines(const void* begin, const void* end)
{
    constexpr std::uintptr_t line = 64;
    const auto* first = static_cast<const unsigned char*>(begin);
    const std::uintptr_t size = reinterpret_cast<std::uintptr_t>(end) - reinterpret_cast<std::uintptr_t>(begin);
    for (std::uintptr_t offset = 0; offset < size; offset += line)
        __builtin_prefetch(first + offset, forWrite);
    __builtin_prefetch(first + (size - 1), forWrite);
}

} // namespace detail

// From about this many fibers on one host thread on, what the processes due
// next read (some ten lines of each: its stack top, its switch state, its
// notice) has left the second-level cache between two of their events, and
// loading it ahead pays; with fewer, it costs more than it saves.
inline constexpr std::size_t loadAheadFibers = 2048;

[[gnu::always_inline]] inline void Process::loadAhead(const EventNotice& first)
{
    // Three steps behind one another, each reading only lines that the step
    // before started loading one event earlier (the set's order moves little
    // in an event: the holding process mostly goes far behind), so that no
    // step waits on memory:
    //   - the process of the second notice, which runs after the next one:
    //     the top of its stack, from its saved stack pointer up, where its
    //     resume and its return through hold read and write;
    //   - the process of the third notice: its switch state and the hot
    //     fields beside it;
    //   - the fourth notice: its links, time and process.
    const EventNotice* second = detail::noticeAfter(first);
    if (second == nullptr)
        return;
    const EventNotice* third = detail::noticeAfter(*second);
#if !defined(_WIN32)
    // (On Windows the resume point is the system's fiber, not a stack
    // pointer.)
    if (const Process* soon = second->proc_; soon != nullptr && soon->onFiber_ && soon->handle_ != nullptr) {
        const auto* top = static_cast<const char*>(platform::fibers::fiberOf(soon->handle_).context.point);
        if (top != nullptr)
            detail::loadLines<1>(top, top + 256);
    }
#endif
    if (third == nullptr)
        return;
    // A fiber made in its process ends at the end of the room kept for it,
    // its switch state last (fiber_thread.h); the process's hot fields
    // follow, up to rewait_.
    if (const Process* later = third->proc_; later != nullptr)
        detail::loadLines<0>(later->inPlace_ + inPlaceRoom - 64, &later->rewait_ + 1);
    if (const EventNotice* fourth = detail::noticeAfter(*third); fourth != nullptr)
        detail::loadLines<0>(fourth, fourth + 1);
}

inline void Process::handOverInRun(detail::NoticeSet& set)
{
    EventNotice* first = set.firstNotice();
    Process* next = first != nullptr ? first->proc_ : nullptr;
    if (next == nullptr || next == this)
        return;
    if (next->rewait_ != nullptr) [[unlikely]] {
        next = afterRewaits(*context_, set, next);
        if (next == this)
            return;
    } else if (onFiber_ && platform::fibers::fiberOf(handle_).scheduler->fibers >= loadAheadFibers) {
        loadAhead(*first);
    }
    switchToProcess(*next);
}

} // namespace sim
