#include <simulation/event_notice.h>
#include <simulation/sequencing_set.h>
#include <simulation/wait_entry.h>

#include "context.h"
#include "kernel_access.h"
#include "fatal_error.h"
#include "observer.h"
#include "stopped_process.h"

#include <cmath>

namespace sim::detail {

namespace {

[[noreturn]] void stop(const std::string& reason)
{
    fatalError(reason.c_str());
}

} // namespace

Process& currentWaiter(const std::string& what)
{
    if (Process* stopped = stoppedBodyOfThisThread())
        stop(stopped->getName() + " was destroyed, and a destructor run as its body unwound would wait for " + what +
            "; a stopped body may not wait");
    // A thread of no simulation (a plain thread) has no process to wait.
    if (boundContext() == nullptr)
        stop(what + " wanted by a thread that is not the current process's; only the current process can wait");
    Process* self = current();
    if (self == nullptr)
        stop("deadlock: " + what + " wanted, but no process is current to wait for it");
    if (!self->isCallingThread())
        stop(what + " wanted by a thread that is not the current process's; only the current process can wait");
    return *self;
}

void forgetEarlierInterrupt()
{
    // The calling process is the one whose thread holds the processor: the
    // runner of the simulation this thread is bound to. A thread bound to
    // none (a plain thread) leaves every flag alone, and so does any thread
    // but the runner's own. The flag is read first, so that the common case
    // asks nothing of the thread layer and writes nothing.
    Context* context = boundContext();
    if (context == nullptr)
        return;
    Process* runner = context->runner;
    if (runner != nullptr && runner->interrupted() && runner->isCallingThread())
        runner->clearInterrupt();
}

void suspendForWait(WaitRecord& record, WaitEntry* const* entries, int count, double maxWait, const std::string& what)
{
    Process& self = record.process;
    record.process.clearInterrupt();
    if (Context* context = boundContext(); context != nullptr && observed(*context)) [[unlikely]] {
        std::string queues;
        for (int i = 0; i < count; ++i) {
            const Head* queue = entries[i]->owner();
            if (queue == nullptr)
                continue;
            if (!queues.empty())
                queues += " | ";
            queues += queue->getName();
        }
        traceFolding(*context, time(), TraceOperation::wait, self, maxWait, queues);
    }
    if (std::isinf(maxWait)) {
        self.passivate();
        // passivate comes back at once, with nobody current, when this
        // process was the only one scheduled: nobody is left to end the wait.
        if (current() != &self)
            stop("deadlock: " + self.getName() + " waits for " + what +
                " with no time limit, and no other process is scheduled");
    } else {
        // Like a hold of maxWait: behind every notice due up to the deadline.
        self.reactivateAfterDelay(maxWait);
    }
    for (int i = 0; i < count; ++i)
        if (entries[i]->state == WaitEntry::State::waiting)
            entries[i]->leave();
}

Process* wake(WaitEntry& entry, WaitEntry::State state, Process* place)
{
    entry.state = state;
    entry.leave();
    if (entry.record.wokenBy != nullptr || SQS == nullptr)
        return place;
    entry.record.wokenBy = &entry;
    Process& p = entry.record.process;
    if (place != nullptr)
        p.activate(true, after, 0, place, false);
    else
        p.activate(true, at, time(), nullptr, false);
    return &p;
}

bool callerMayServe(const Head& queue, const Head* otherQueue)
{
    Context& context = activeContext();
    if (!context.callerHoldsProcessor())
        return false;
    for (const Head* q : {&queue, otherQueue}) {
        if (q == nullptr || q->empty())
            continue;
        const Context* waiters = KernelAccess::contextOf(static_cast<const WaitEntry*>(q->first())->record.process);
        if (waiters != nullptr && waiters != &context && waiters->set != nullptr && !waiters->runIsOver())
            return false;
    }
    return true;
}

void abandonAll(Head& queue)
{
    // An object made in a body goes as that body unwinds, when its process
    // is destroyed: the waits on it end all the same, for the destroyer.
    ActingForDestroyer deputy;
    Process* place = current();
    while (!queue.empty())
        place = wake(*static_cast<WaitEntry*>(queue.first()), WaitEntry::State::gone, place);
}

void filterMisused()
{
    stop("a store was used, or a wait on it ended, while a filter of one of its gets ran: a filter may neither "
         "wait nor change the store");
}

} // namespace sim::detail
