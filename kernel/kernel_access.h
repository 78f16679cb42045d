#pragma once

// The kernel's own access to the private state of processes.

#include "context.h"

#include <simulation/process.h>

namespace sim::detail {

struct KernelAccess {
    static Context* contextOf(const Process& process) { return process.context_.get(); }
    static const std::shared_ptr<Context>& sharedContextOf(const Process& process) { return process.context_; }
    static void setContext(Process& process, std::shared_ptr<Context> context) { process.context_ = std::move(context); }
    // The calling thread, the process's own, suspends itself and is never
    // resumed; it unwinds when the process is destroyed.
    static void suspendForGood(Process& process)
    {
        try {
            process.suspend();
        } catch (...) {
            process.stopping_ = true;
            throw;
        }
    }
    static void handOverToCurrent(Process& process) { process.handOverToCurrent(); }
    // Lets the process's suspended thread run (a SteppedRun's driver does, between
    // events); a process without a thread ends the program with a message.
    static void resume(Process& process) { Process::resumeProcess(&process); }
    // A token that expires when the process is destroyed.
    static std::weak_ptr<const bool> lifeOf(const Process& process)
    {
        ProcessRecord& record = recordOf(process);
        if (!record.life)
            record.life = std::make_shared<const bool>(true);
        return record.life;
    }
    // The process's record, made on first use.
    static ProcessRecord& recordOf(const Process& process);
    static bool isStopping(const Process& process) { return process.stopping_.load(std::memory_order_relaxed); }
    static int& callsAfterStop(Process& process) { return process.callsAfterStop_; }
    static const Rewait*& rewaitOf(Process& process) { return process.rewait_; }
    // Defined in hand_over.h.
    static inline bool wakeBehind(Process& process, Process& place, Context& context);
    static inline bool actsForItself(const Process& process);
};

} // namespace sim::detail
