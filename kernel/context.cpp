#include "context.h"

#include "observer.h"

#include "platform/thread_end_safe.h"
#include "platform/thread_layer.h"

#include <simulation/process.h>

namespace sim::detail {

// Named outside any anonymous namespace so that a debugger can find it:
// `print *sim::detail::threadContext->set` shows the calling thread's set.
thread_local constinit Context* threadContext = nullptr;


Context::Context()
    : hostThread(std::this_thread::get_id())
{
}

Context::~Context()
{
    forgetTraceOf(*this);
}

bool Context::callerHoldsProcessor() const
{
    if (runner != nullptr)
        return runner->isCallingThread();
    return hostThread == std::this_thread::get_id();
}

void Context::endRun(RunEnd how, std::exception_ptr failure, std::string stallReport)
{
    if (ending_.exchange(true, std::memory_order_acq_rel))
        return;
    failure_ = std::move(failure);
    stallReport_ = std::move(stallReport);
    runState_.store(static_cast<std::uint32_t>(how), std::memory_order_release);
    platform::announceWordChange(runState_);
    if (ownObserver != nullptr)
        announceRunEnd(*this);
}

void Context::awaitRunEnd()
{
    const bool onFibers = settings.backend == ContextBackend::fiber;
    for (;;) {
        std::uint32_t state = runState_.load(std::memory_order_acquire);
        if (state != static_cast<std::uint32_t>(RunEnd::running))
            break;
        if (onFibers)
            platform::runFibersWhile(runState_, state,
                                     "the run cannot go on: the run's thread waits for its end, but no process "
                                     "of it can run (every fiber is suspended and none is due to be resumed; a "
                                     "main block made with flag 0 is not started by the wait)");
        else
            platform::awaitWordChange(runState_, state);
    }
    if (onFibers)
        platform::checkFiberStacks();
}

Context& ownContext()
{
    // Made on first use and destroyed with its thread without the runtime's
    // list of thread_local destructors (platform/thread_end_safe.h). On
    // MinGW it is never destroyed: a thread's own context holds no memory of
    // its own there (its set is none, and its index, failure and report stay
    // empty, unless a test installs a set).
    thread_local platform::ThreadEndSafe<Context> own;
    return own.get();
}

GeneratorState& activeGenerator()
{
    return activeContext().generator;
}

} // namespace sim::detail
