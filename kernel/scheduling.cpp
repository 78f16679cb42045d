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
#include "kernel_access.h"
#include "platform/thread_layer.h"
#include "sequencing_index.h"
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

// The context in which the calling thread may act, or none.
detail::Context* actingContext()
{
    detail::refuseStoppedProcess();
    detail::Context& context = detail::activeContext();
    return context.callerHoldsProcessor() ? &context : nullptr;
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
    // With no sequencing set there is nothing to schedule into.
    if (acting == nullptr || acting->set == nullptr)
        return;
    detail::Context& context = *acting;
    if (!belongsTo(*this, context))
        return;
    if (terminated_)
        return;
    if (notice_ != nullptr && !reactivate)
        return;
    if (!isActivationKind(kind))
        return;
    if (other != nullptr && !belongsTo(*other, context))
        other = nullptr;

    // The process belongs to this simulation from its first notice on.
    if (context_ == nullptr && context.block != nullptr)
        context_ = detail::KernelAccess::sharedContextOf(*context.block);

    EventNotice* oldNotice = notice_;
    // The process that was current: only it hands the processor on afterwards.
    Process* caller = current();

    switch (kind) {
    case direct:
        notice_ = new EventNotice(time(), this);
        notice_->rank(true);
        break;
    case delay:
        t = time() + t;
        [[fallthrough]];
    case at:
        // A time before the present, or one that is not a number, is the present:
        // no notice may ever be ranked with a time that does not compare.
        if (!(t >= time()))
            t = time();
        notice_ = new EventNotice(t, this);
        notice_->rank(prior);
        break;
    case before:
    case after:
        if (other == nullptr || other->notice_ == nullptr) {
            notice_ = nullptr;
        } else {
            // Read the place first: `other` may be this process itself.
            EventNotice* place = other->notice_;
            notice_ = new EventNotice(place->evtime(), this);
            if (kind == before)
                notice_->precede(place);
            else
                notice_->follow(place);
            detail::noticeInserted(context, *notice_);
        }
        break;
    }

    // The old notice goes only now, so that a reactivation next to itself finds
    // its place beside the old notice.
    if (reactivate && oldNotice != nullptr)
        delete oldNotice;

    // The process that was current hands over (the hand-over acts only on
    // its own thread); with none current, the activated process would, if it
    // is the caller itself.
    (caller != nullptr ? caller : this)->handOverToCurrent();
}

void Process::hold(double t)
{
    detail::Context* acting = actingContext();
    if (acting == nullptr)
        return;
    if (current() != this) {
        handOverMadeWhileNoneWasCurrent(*acting);
        return;
    }
    if (!(t > 0))
        return;
    interrupted_ = false;
    EventNotice* notice = notice_;
    // The set's index files notices by time: it learns of the change.
    detail::noticeLeaving(*acting, *notice);
    notice->evtime_ += t;
    auto* next = static_cast<EventNotice*>(notice->suc());
    if (next != nullptr && next->evtime() <= notice->evtime_) {
        notice->out();
        notice->rank(false);
    } else {
        notice->refreshName();
        detail::noticeEntered(*acting, *notice);
    }
    handOverToCurrent();
}

void Process::passivate()
{
    detail::Context* acting = actingContext();
    if (acting == nullptr)
        return;
    if (current() != this) {
        handOverMadeWhileNoneWasCurrent(*acting);
        return;
    }
    acting->idleSince = notice_->evtime();
    delete notice_;
    notice_ = nullptr;
    if (empty(acting->set))
        return;
    handOverToCurrent();
}

void Process::wait(Head* head)
{
    detail::Context* acting = actingContext();
    if (acting == nullptr)
        return;
    if (current() != this) {
        handOverMadeWhileNoneWasCurrent(*acting);
        return;
    }
    into(head);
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
    delete x->notice_;
    x->notice_ = nullptr;
}

void Process::transferControl()
{
    detail::refuseStoppedProcess();
    handOverToCurrent();
}

void Process::handOverToCurrent()
{
    Process* next = current();
    if (next == this || next == nullptr)
        return;
    // Only a process's own thread can give up its processor: suspending it
    // from any other thread would stop nobody and leave a count to undo.
    if (!isCallingThread())
        return;
    // A next without a thread ends the program with a message.
    if (!next->hasThread())
        resumeProcess(next);
    try {
        switchTo(*next);
    } catch (const platform::StopRequest&) {
        // This process is being destroyed: it unwinds and may not act again.
        stopping_ = true;
        throw;
    }
    takeProcessor();
}

} // namespace sim
