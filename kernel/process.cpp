#include <simulation/event_notice.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>

#include "fatal_error.h"

namespace sim {

Process::Process(bool startThread)
{
    setName("Process " + addressText(this));
    if (startThread)
        start();
}

Process::~Process()
{
    // Stop the thread first, so that nothing of this process runs while it is
    // taken apart; then the notice goes out of the sequencing set.
    endThread();
    delete notice_;
    notice_ = nullptr;
}

double Process::evtime() const
{
    return notice_ == nullptr ? -1.0 : notice_->evtime();
}

Process* Process::nextEv() const
{
    if (notice_ == nullptr)
        return nullptr;
    auto* next = static_cast<EventNotice*>(notice_->suc());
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
    if (terminated_ || !started_ || SQS == nullptr || current() == this)
        return false;
    interrupted_ = true;
    interruptCause_ = cause;
    if (notice_ == nullptr || notice_->evtime() != time())
        activate(true, at, time(), nullptr, false);
    return true;
}

void Process::run()
{
    started_ = true;
    actions();

    // The end of the body: the notice goes, the process is terminated, and the
    // process whose notice followed is resumed. Nothing of this process is
    // touched after that resume.
    Process* successor = nullptr;
    if (notice_ != nullptr) {
        successor = nextEv();
        delete notice_;
        notice_ = nullptr;
    }
    terminated_ = true;
    if (successor != nullptr && handsOnAtEndOfBody())
        resumeProcess(successor);
}

} // namespace sim
