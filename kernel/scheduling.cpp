// The scheduling operations: they move notices through the sequencing set and
// hand the processor to whichever process is current afterwards.

#include <simulation/event_notice.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>

#include "sequencing_index.h"

namespace sim {

namespace {

bool isActivationKind(ActivationKind kind)
{
    return kind == direct || kind == at || kind == delay || kind == before || kind == after;
}

} // namespace

void Process::activate(bool reactivate, ActivationKind kind, double t, Process* other, bool prior)
{
    if (terminated_)
        return;
    if (notice_ != nullptr && !reactivate)
        return;
    if (!isActivationKind(kind))
        return;

    EventNotice* oldNotice = notice_;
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
            detail::noticeEntered(*notice_);
        }
        break;
    }

    // The old notice goes only now, so that a reactivation next to itself finds
    // its place beside the old notice.
    if (reactivate && oldNotice != nullptr)
        delete oldNotice;

    (caller != nullptr ? caller : this)->transferControl();
}

void Process::hold(double t)
{
    if (current() != this)
        return;
    if (!(t > 0))
        return;
    interrupted_ = false;
    EventNotice* notice = notice_;
    // The set's index files notices by time: it learns of the change.
    detail::noticeLeaving(*notice);
    notice->evtime_ += t;
    auto* next = static_cast<EventNotice*>(notice->suc());
    if (next != nullptr && next->evtime() <= notice->evtime_) {
        notice->out();
        notice->rank(false);
    } else {
        notice->refreshName();
        detail::noticeEntered(*notice);
    }
    transferControl();
}

void Process::passivate()
{
    if (current() != this)
        return;
    delete notice_;
    notice_ = nullptr;
    if (empty(SQS))
        return;
    transferControl();
}

void Process::wait(Head* head)
{
    if (current() != this)
        return;
    into(head);
    passivate();
}

void Process::cancel(Process* x)
{
    if (x == nullptr)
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
    handOver(*next);
}

} // namespace sim
