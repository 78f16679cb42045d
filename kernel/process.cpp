#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include "context.h"
#include "fatal_error.h"
#include "hand_over.h"
#include "notice_set.h"
#include "observer.h"
#include "owned_processes.h"
#include "platform/thread_layer.h"
#include "stopped_process.h"

#include <cstdio>
#include <string>
#include <utility>

namespace sim {

namespace {

// What a stalled run looks like: who ended last, when, and where the main
// block is, for the message that ends it.
std::string stallReport(const Process& ended, double at, const detail::Context& context)
{
    std::string report = "the run cannot go on: " + ended.getName() + " ended its body at time " + timeText(at) +
        " and no process is scheduled, but the main program has not returned";
    const Simulation* block = context.block;
    if (block != nullptr) {
        if (block->owner() != nullptr)
            report += "; " + block->getName() + " waits in " + block->owner()->getName();
        else if (block->idle())
            report += "; " + block->getName() + " is passive";
    }
    return report;
}

} // namespace

Process::Process(bool startThread)
    : Link(NameGivenLater{})
{
    // "Process <address>", written out only when someone reads it.
    setDisplayName(DisplayName::ofAddress(DisplayName::Prefix::process, this));
    if (startThread)
        start();
}

Process::Process(const ProcessSettings& settings)
{
    setName("Process " + addressText(this));
    start(settings.stackSize);
}

Process::~Process()
{
    // Stop the thread first, so that nothing of this process runs while it is
    // taken apart; then the notice goes out of the sequencing set.
    stopping_ = true;
    endThread();
    dropNotice();
    if (record_ != nullptr)
        detail::processGone(*this, *record_);
}

void Process::beforeRename()
{
    Link::beforeRename();
    for (EventNotice& notice : notices_)
        notice.followsProcess_ = false;
}

void Process::dropNotice()
{
    if (notice_ == nullptr)
        return;
    // Out of its run's set; once the main block is gone it is in no list.
    if (detail::NoticeSet* set = detail::NoticeSet::of(notice_->owner()))
        set->remove(*notice_);
    notice_ = nullptr;
}

bool Process::handsOnAtEndOfBody() const
{
    // The main block's body is the main program: its end is the run's.
    return context_ == nullptr || context_->block != this;
}

double Process::evtime() const
{
    return notice_ == nullptr ? -1.0 : notice_->evtime();
}

Process* Process::nextEv() const
{
    if (notice_ == nullptr)
        return nullptr;
    // The process's own notice is the kernel's: its neighbour is read with
    // no virtual call.
    const EventNotice* next = detail::noticeAfter(*notice_);
    return next == nullptr ? nullptr : next->proc();
}

void Process::resumeProcess(Process* next)
{
    if (!next->hasThread())
        detail::fatalError("the processor was handed to a process that has no thread "
                           "(the system refused to create it); no process can run");
    next->resume();
}

bool Process::interrupt(int cause)
{
    detail::refuseStoppedProcess();
    // Only the thread that holds the processor of this process's own run may
    // interrupt it: from any other (a plain thread, another run's process)
    // the reactivation could not be made, so nothing changes at all.
    detail::Context& context = detail::activeContext();
    if (context_.get() != &context || !context.callerHoldsProcessor() || context.set == nullptr ||
        context.runIsOver())
        return false;
    if (terminated_ || !started_ || current() == this)
        return false;
    interrupted_ = true;
    interruptCause_ = cause;
    const bool reactivates = notice_ == nullptr || notice_->evtime() != time();
    if (detail::observed(context)) [[unlikely]] {
        if (reactivates)
            detail::traceFolding(context, time(), TraceOperation::interrupt, *this, cause);
        else
            detail::traceOperation(context, time(), TraceOperation::interrupt, this, cause);
    }
    if (reactivates)
        activate(true, at, time(), nullptr, false);
    return true;
}

void Process::run()
{
    // Holds the simulation while this thread is in it, even when the main
    // block is destroyed as soon as the run has ended.
    std::shared_ptr<detail::Context> context = context_;
    detail::enterBody(*this);
    takeProcessor();
    started_ = true;

    std::exception_ptr failure;
    try {
        actions();
    } catch (const platform::StopRequest&) {
        stopping_ = true;
        throw;
    } catch (...) {
        failure = std::current_exception();
    }

    // A stopped body that returned anyway: its destroyer is running, so this
    // thread hands the processor to nobody and touches nothing more.
    if (stopping_)
        return;

    if (failure) {
        if (record_ != nullptr)
            record_->failed = true;
        if (context == nullptr)
            std::rethrow_exception(failure);
        // The exception ends the run; its starter rethrows it. What the model
        // wrote so far is kept even if nobody catches it there.
        std::fflush(stdout);
        context->endRun(detail::RunEnd::failed, failure);
        // Nobody runs again; this thread waits to be destroyed.
        suspend();
        return;
    }

    // The end of the body: the notice goes, the process is terminated, and the
    // process that is current then is resumed. Nothing of this process is
    // touched after that resume.
    double endTime = notice_ != nullptr ? notice_->evtime() : (context != nullptr ? context->idleSince : 0.0);
    // Those waiting for the end run next, before this process's notice goes.
    if (record_ != nullptr)
        detail::bodyEnded(*this, *record_, context.get());
    dropNotice();
    terminated_ = true;
    if (context != nullptr && detail::observed(*context)) [[unlikely]]
        detail::traceOperation(*context, endTime, TraceOperation::end, this, detail::noValue);

    if (!handsOnAtEndOfBody()) {
        if (context != nullptr)
            context->endRun(detail::RunEnd::returned);
        return;
    }
    Process* successor = current();
    if (successor != nullptr) {
        if (!successor->hasThread())
            resumeProcess(successor);
        // A driven run may pause here: its driver resumes the successor.
        if (context != nullptr && detail::observed(*context) && detail::observeEndOfBody(*context, *successor)) {
            detail::pauseForDriver(*context);
            return;
        }
        finishAndSwitchTo(*successor);
        return;
    }
    // Nothing is scheduled while the main program has not returned: the run
    // cannot go on. Whoever waits for its end reports it.
    if (context != nullptr && context->block != nullptr && !context->runIsOver())
        context->endRun(detail::RunEnd::stalled, {}, stallReport(*this, endTime, *context));
}

} // namespace sim
