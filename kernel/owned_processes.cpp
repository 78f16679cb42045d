// Handles, joins and the processes a simulation owns.
//
// A process's record is shared by its handles; the process keeps it too,
// and tells it when the body ends and when the process is destroyed. An
// owned process is destroyed by the next process that takes the processor
// after its body has ended (Process::takeProcessor), since its own thread
// may not destroy it, and by the main block's destruction at the latest.

#include <simulation/main_block.h>
#include <simulation/process_handle.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include "context.h"
#include "fatal_error.h"
#include "kernel_access.h"
#include "owned_processes.h"
#include "stopped_process.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace sim {

namespace detail {

ProcessRecord& KernelAccess::recordOf(const Process& process)
{
    if (!process.record_)
        process.record_ = std::make_shared<ProcessRecord>(const_cast<Process&>(process));
    return *process.record_;
}

namespace {

// Wakes the observers of an end, first to last, and forgets them.
void tellObservers(ProcessRecord& record, bool ended)
{
    if (record.observers.empty())
        return;
    std::vector<EndObserver*> observers;
    observers.swap(record.observers);
    Process* place = current();
    for (EndObserver* observer : observers)
        place = observer->processEnded(place, ended);
}

void forget(std::vector<EndObserver*>& observers, const EndObserver* observer)
{
    auto it = std::find(observers.begin(), observers.end(), observer);
    if (it != observers.end())
        observers.erase(it);
}

} // namespace

void bodyEnded(Process& p, ProcessRecord& record, Context* context)
{
    // Destroyed now, such a process would take units with it that nobody
    // could give back (only a holder releases its own): the model forgot a
    // release, and its figures would be wrong from here on.
    if (record.ownedIndex >= 0 && record.heldUnits > 0)
        fatalError((p.getName() + " ended its body at time " + timeText(time()) + " holding " +
            std::to_string(record.heldUnits) + (record.heldUnits == 1 ? " unit" : " units") +
            " of a priority resource; an owned process is destroyed when its body ends, so release them first "
            "(or take them with sim::Acquisition)")
                       .c_str());
    record.ended = true;
    tellObservers(record, true);
    if (record.ownedIndex >= 0 && context != nullptr)
        context->ended.push_back(&p);
}

void processGone(Process& p, ProcessRecord& record)
{
    // A process made in a body may go as that body unwinds: the waits for
    // its end are woken for the destroyer.
    {
        ActingForDestroyer deputy;
        tellObservers(record, false);
    }
    if (record.ownedIndex >= 0) {
        if (Context* context = KernelAccess::contextOf(p)) {
            auto& owned = context->owned;
            const auto at = static_cast<std::size_t>(record.ownedIndex);
            if (at < owned.size() && owned[at] == &p) {
                owned[at] = owned.back();
                KernelAccess::recordOf(*owned[at]).ownedIndex = static_cast<long>(at);
                owned.pop_back();
            }
        }
        record.ownedIndex = -1;
    }
    record.process = nullptr;
    record.life.reset();
}

void checkEndOfThisRun(const ProcessRecord& record)
{
    const Process* target = record.process;
    if (target == nullptr)
        return;
    // A thread in no run is refused as any other wait from it is.
    const Context* its = KernelAccess::contextOf(*target);
    if (its == nullptr || boundContext() == nullptr || its == boundContext())
        return;
    Process* self = current();
    fatalError(((self != nullptr ? self->getName() : std::string("a thread")) + " waits for the end of " +
        target->getName() + ", a process of another simulation; a join or a condition waits only for the processes "
                            "of its own run")
                   .c_str());
}

void Context::reapEnded()
{
    // Taken out first: a destructor may end or start more.
    std::vector<Process*> reaped;
    reaped.swap(ended);
    const bool wasReaping = reaping;
    reaping = true;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{reaping, wasReaping};
    for (Process* p : reaped)
        delete p;
    // Keep the room for the next ones.
    if (ended.empty()) {
        reaped.clear();
        ended.swap(reaped);
    }
}

void refuseSchedulingWhileReaping(const Context& context)
{
    const Process* reaper = context.runner;
    fatalError(("the destructor of an owned process whose body had ended made a scheduling or waiting operation "
                "that would hold, passivate or suspend " +
                (reaper != nullptr ? reaper->getName() : std::string("the main program")) +
                ", the process that was deleting it; such a destructor may release, trigger and activate, "
                "but not wait")
                   .c_str());
}

void Context::destroyOwned()
{
    ended.clear();
    while (!owned.empty())
        delete owned.back();
}

} // namespace detail

namespace {

// A join's wait: the joiner is woken when the end comes, unless something
// has already scheduled it at the present time.
class JoinObserver final : public detail::EndObserver {
public:
    explicit JoinObserver(Process& joiner)
        : joiner_(joiner)
    {
    }
    Process* processEnded(Process* place, bool /*bodyEnded*/) override
    {
        if (SQS == nullptr)
            return place;
        if (!joiner_.idle() && joiner_.evtime() == time())
            return place;
        if (place != nullptr)
            joiner_.activate(true, after, 0, place, false);
        else
            joiner_.activate(true, at, time(), nullptr, false);
        return &joiner_;
    }

private:
    Process& joiner_;
};

[[noreturn]] void stop(const std::string& reason)
{
    detail::fatalError(reason.c_str());
}

// The current process, about to wait for the end of `target`.
Process& joiner(const Process& target)
{
    const std::string what = "the end of " + target.getName();
    if (Process* stopped = detail::stoppedBodyOfThisThread())
        stop(stopped->getName() + " was destroyed, and a destructor run as its body unwound would wait for " + what +
            "; a stopped body may not wait");
    Process* self = detail::boundContext() != nullptr ? current() : nullptr;
    if (self == nullptr && detail::boundContext() != nullptr)
        stop("deadlock: " + what + " waited for, but no process is current to wait for it");
    if (self == nullptr || !self->isCallingThread())
        stop(what + " waited for by a thread that is not the current process's; only the current process can wait");
    return *self;
}

} // namespace

ProcessHandle::ProcessHandle(Process& p)
{
    detail::KernelAccess::recordOf(p);
    record_ = p.record_;
}

bool ProcessHandle::interrupt(int cause) const
{
    Process* p = get();
    return p != nullptr && p->interrupt(cause);
}

bool ProcessHandle::join(double maxWait) const
{
    // Held for the length of the wait, whatever becomes of this handle.
    std::shared_ptr<detail::ProcessRecord> record = record_;
    if (record == nullptr)
        return false;
    if (record->ended)
        return true;
    if (record->failed || record->process == nullptr)
        return false;
    detail::checkEndOfThisRun(*record);
    Process& self = joiner(*record->process);
    self.clearInterrupt();
    if (&self == record->process || !(maxWait > 0))
        return false;

    JoinObserver observer(self);
    record->observers.push_back(&observer);
    if (std::isinf(maxWait)) {
        self.passivate();
        // Back at once, with nobody current: nothing else is scheduled, so
        // nothing can end the body.
        if (current() != &self)
            stop("deadlock: " + self.getName() + " waits for the end of " +
                (record->process != nullptr ? record->process->getName() : std::string("a process")) +
                " with no time limit, and no other process is scheduled");
    } else {
        self.reactivateAfterDelay(maxWait);
    }
    detail::forget(record->observers, &observer);
    return record->ended;
}

bool Simulation::mayStart() const
{
    const detail::Context* context = detail::KernelAccess::contextOf(*this);
    if (context == nullptr || &detail::activeContext() != context || context->notices == nullptr ||
        context->runIsOver() || !context->callerHoldsProcessor())
        return false;
    return detail::stoppedBodyOfThisThread() == nullptr;
}

ProcessHandle Simulation::adopt(std::unique_ptr<Process> process, ActivationKind kind, double t)
{
    detail::Context& context = *detail::KernelAccess::contextOf(*this);
    Process& p = *process;
    detail::ProcessRecord& record = detail::KernelAccess::recordOf(p);
    context.owned.push_back(process.release());
    record.ownedIndex = static_cast<long>(context.owned.size() - 1);
    ProcessHandle handle(p);
    p.activate(false, kind, t, nullptr, false);
    return handle;
}

std::size_t Simulation::ownedProcesses() const
{
    return detail::KernelAccess::contextOf(*this)->owned.size();
}

} // namespace sim
