// The scheduling operations: they move notices through the sequencing set and
// hand the processor to whichever process is current afterwards.
//
// Each acts only for the thread that holds the processor of the simulation
// the calling thread belongs to (context.h): from any other thread it changes
// nothing. A process of a stopped body may not act at all (stopped_process.h).

#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>

#include "context.h"
#include "hand_over.h"
#include "kernel_access.h"
#include "notice_set.h"
#include "observer.h"
#include "owned_processes.h"
#include "platform/thread_layer.h"
#include "stopped_process.h"

namespace sim {

namespace {

bool isActivationKind(ActivationKind kind)
{
    return kind == direct || kind == at || kind == delay || kind == before || kind == after;
}

// Whether a process may be scheduled in this simulation: it has none yet, or
// it is this one's.
bool belongsTo(const Process& process, const detail::Context& context)
{
    const detail::Context* own = detail::KernelAccess::contextOf(process);
    return own == nullptr || own == &context;
}

// The context in which the calling thread may act, or none. The common case
// is one check: the process that holds the processor of the calling thread's
// simulation calls, and its destruction has not stopped it. Anything else
// (a stopped body, which is refused or ends the program; the thread that
// created the main block, before the block's thread first ran; any other
// thread) takes the long way.
detail::Context* actingContext()
{
    detail::Context* context = detail::boundContext();
    if (context != nullptr) {
        const Process* runner = context->runner;
        if (runner != nullptr && !detail::KernelAccess::isStopping(*runner) && runner->isCallingThread())
            return context;
    }
    detail::refuseStoppedProcess();
    detail::Context& active = detail::activeContext();
    return active.callerHoldsProcessor() ? &active : nullptr;
}

// A process that goes on running with no process current (it passivated as
// the only scheduled one) and meanwhile made another process current gives
// the processor to it when it next gives up the processor (hold, passivate,
// wait), as if it had been current; answers whether it did.
bool handOverMadeWhileNoneWasCurrent(detail::Context& context)
{
    Process* runner = context.runner;
    Process* next = current();
    if (runner == nullptr || next == nullptr || next == runner)
        return false;
    detail::KernelAccess::handOverToCurrent(*runner);
    return true;
}

} // namespace

void Process::activate(bool reactivate, ActivationKind kind, double t, Process* other, bool prior)
{
    detail::Context* acting = actingContext();
    // With no run's sequencing set there is nothing to schedule into.
    if (acting == nullptr || acting->notices == nullptr)
        return;
    detail::Context& context = *acting;
    detail::NoticeSet& set = *context.notices;
    if (!belongsTo(*this, context))
        return;
    if (terminated_)
        return;
    if (notice_ != nullptr && !reactivate)
        return;
    if (!isActivationKind(kind))
        return;
    // A reactivation of the process that is deleting ended owned processes,
    // made by one of their destructors, would hold it.
    if (context.reaping && this == context.runner && notice_ != nullptr) [[unlikely]]
        detail::refuseSchedulingWhileReaping(context);
    if (other != nullptr && !belongsTo(*other, context))
        other = nullptr;

    // The process belongs to this simulation from its first notice on.
    if (context_ == nullptr && context.block != nullptr)
        context_ = detail::KernelAccess::sharedContextOf(*context.block);

    EventNotice* oldNotice = notice_;
    // The process that was current: only it hands the processor on afterwards.
    EventNotice* first = set.firstNotice();
    Process* caller = first != nullptr ? first->proc_ : nullptr;
    const double now = first != nullptr ? first->evtime_ : 0.0;
    // The notice that is not in the set: the old one stays there until the
    // new one has its place.
    EventNotice& fresh = spareNotice();

    switch (kind) {
    case direct:
        fresh.evtime_ = now;
        set.rank(fresh, true);
        notice_ = &fresh;
        break;
    case delay:
        t = now + t;
        [[fallthrough]];
    case at:
        // A time before the present, or one that is not a number, is the present:
        // no notice may ever be ranked with a time that does not compare.
        if (!(t >= now))
            t = now;
        fresh.evtime_ = t;
        set.rank(fresh, prior);
        notice_ = &fresh;
        break;
    case before:
    case after:
        if (other == nullptr || other->notice_ == nullptr) {
            notice_ = nullptr;
        } else {
            // Read the place first: `other` may be this process itself.
            EventNotice& place = *other->notice_;
            fresh.evtime_ = place.evtime_;
            set.linkBeside(fresh, place, kind == after);
            notice_ = &fresh;
        }
        break;
    }

    // The old notice goes only now, so that a reactivation next to itself finds
    // its place beside the old notice.
    if (reactivate && oldNotice != nullptr)
        set.remove(*oldNotice);
    if (detail::observed(context)) [[unlikely]]
        detail::traceActivation(context, now, *this, reactivate, kind, other, prior);

    // The process that was current hands over (the hand-over acts only on
    // its own thread); with none current, the activated process would, if it
    // is the caller itself.
    (caller != nullptr ? caller : this)->handOverToCurrent();
}

// What the woken process's own thread would do: its acquire tests the units
// again, finds them short, and waits: the process goes to the end of the
// queue and passivates, which hands the processor to the process of the
// next notice. Made here instead when nothing else can differ: the process
// runs on a fiber (the thread backend keeps its resume and suspension of
// every woken process), is in no list (the release took it out of the
// queue), is not being destroyed, its notice is not the last (its passivate
// would then find the set empty and keep the processor), and no ended
// process waits to be reaped (its own taking of the processor would reap
// it). Watched runs never come here: their hand-overs take the general way.
Process* Process::afterRewaits(detail::Context& context, detail::NoticeSet& set, Process* next)
{
    while (const detail::Rewait* rewait = next->rewait_) [[unlikely]] {
        EventNotice* notice = next->notice_;
        if (notice == nullptr || notice != set.firstNotice() || !rewait->staysShort())
            break;
        const EventNotice* after = detail::noticeAfter(*notice);
        if (after == nullptr || after->proc_ == nullptr || !next->onFiber_ || next->owner() != nullptr ||
            !context.ended.empty() || next->stopping_.load(std::memory_order_relaxed))
            break;
        next->into(rewait->queue);
        context.idleSince = notice->evtime_;
        set.remove(*notice);
        next->notice_ = nullptr;
        next = after->proc_;
    }
    return next;
}

void Process::hold(double t)
{
    // The common case: the current process holds, on its own thread; it
    // hands the processor over directly.
    const bool itself = actsForItself();
    detail::Context* acting = itself ? context_.get() : actingContext();
    if (acting == nullptr)
        return;
    if (acting->reaping) [[unlikely]]
        detail::refuseSchedulingWhileReaping(*acting);
    detail::NoticeSet* set = acting->notices;
    if (set == nullptr || notice_ == nullptr || set->firstNotice() != notice_) {
        handOverMadeWhileNoneWasCurrent(*acting);
        return;
    }
    if (!(t > 0))
        return;
    interrupted_ = false;
    if (detail::observed(*acting)) [[unlikely]]
        detail::traceOperation(*acting, notice_->evtime_, TraceOperation::hold, this, t);
    set->holdFirst(*notice_, t);
    // Watched runs take the general hand-over: it paces and pauses them.
    if (itself && !detail::observed(*acting)) [[likely]]
        handOverInRun(*set);
    else
        handOverToCurrent();
}

void Process::passivate()
{
    const bool itself = actsForItself();
    detail::Context* acting = itself ? context_.get() : actingContext();
    if (acting == nullptr)
        return;
    if (acting->reaping) [[unlikely]]
        detail::refuseSchedulingWhileReaping(*acting);
    detail::NoticeSet* set = acting->notices;
    if (set == nullptr || notice_ == nullptr || set->firstNotice() != notice_) {
        handOverMadeWhileNoneWasCurrent(*acting);
        return;
    }
    acting->idleSince = notice_->evtime_;
    if (detail::observed(*acting)) [[unlikely]]
        detail::traceOperation(*acting, acting->idleSince, TraceOperation::passivate, this, detail::noValue);
    set->remove(*notice_);
    notice_ = nullptr;
    if (set->empty())
        return;
    // Watched runs take the general hand-over: it paces and pauses them.
    if (itself && !detail::observed(*acting)) [[likely]]
        handOverInRun(*set);
    else
        handOverToCurrent();
}

void Process::wait(Head* head)
{
    detail::Context* acting = actsForItself() ? context_.get() : actingContext();
    if (acting == nullptr)
        return;
    detail::NoticeSet* set = acting->notices;
    if (set == nullptr || notice_ == nullptr || set->firstNotice() != notice_) {
        handOverMadeWhileNoneWasCurrent(*acting);
        return;
    }
    into(head);
    if (detail::observed(*acting)) [[unlikely]]
        detail::traceFolding(*acting, notice_->evtime_, TraceOperation::wait, *this, detail::noLimit,
                             head != nullptr ? head->getName() : std::string());
    passivate();
}

void Process::cancel(Process* x)
{
    if (x == nullptr)
        return;
    detail::Context* acting = actingContext();
    if (acting == nullptr || !belongsTo(*x, *acting))
        return;
    if (x == current()) {
        passivate();
        return;
    }
    if (x->notice_ != nullptr && detail::observed(*acting)) [[unlikely]]
        detail::traceOperation(*acting, time(), TraceOperation::cancel, x, detail::noValue);
    x->dropNotice();
}

void Process::transferControl()
{
    detail::refuseStoppedProcess();
    handOverToCurrent();
}

void Process::handOverToCurrent()
{
    Process* next = current();
    if (next == nullptr)
        return;
    // Watched from outside: the pacing, and the pause of a driven run, come
    // at every hand-over (also one back to this process at a later time).
    bool pauses = false;
    if (detail::Context* context = context_.get(); context != nullptr && detail::observed(*context)) [[unlikely]] {
        if (!isCallingThread())
            return;
        pauses = detail::observeHandOver(*context, *this, *next);
    }
    if (next == this && !pauses)
        return;
    if (context_ != nullptr && context_->reaping) [[unlikely]]
        detail::refuseSchedulingWhileReaping(*context_);
    // Only a process's own thread can give up its processor: suspending it
    // from any other thread would stop nobody and leave a count to undo.
    if (!runsOnCallingThread())
        return;
    // A next without a thread ends the program with a message.
    if (!next->hasThread())
        resumeProcess(next);
    try {
        if (pauses) {
            // The driver may destroy any process once woken: nothing but
            // this thread's own suspension comes after.
            detail::pauseForDriver(*context_);
            suspend();
        } else {
            switchTo(*next);
        }
    } catch (const platform::StopRequest&) {
        // This process is being destroyed: it unwinds and may not act again.
        stopping_ = true;
        throw;
    }
    takeProcessor();
}

} // namespace sim
