#pragma once

// The steps that every event takes, inline in the kernel's own sources: the
// check that the calling thread acts for a process, the hand-over to the
// process of the first notice, and the taking of the processor afterwards.
// On fibers the hand-over is the fiber layer's direct switch; on threads it
// is ProcessThread::switchTo, the resume of the next and the suspension of
// the caller.

#include <simulation/process.h>

#include "context.h"
#include "notice_set.h"
#include "platform/fiber/fiber_thread.h"
#include "platform/thread_layer.h"

namespace sim {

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
        switchTo(next);
    } catch (const platform::StopRequest&) {
        // This process is being destroyed: it unwinds and may not act again.
        stopping_ = true;
        throw;
    }
    takeProcessor();
}

inline void Process::handOverInRun(detail::NoticeSet& set)
{
    EventNotice* first = set.firstNotice();
    Process* next = first != nullptr ? first->proc_ : nullptr;
    if (next == nullptr || next == this)
        return;
    switchToProcess(*next);
}

} // namespace sim
