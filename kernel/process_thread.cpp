/*
 * Gives a process its own flow of control, a thread or a fiber, and passes the processor between
 * such objects. Starting creates it suspended, with the settings of the simulation bound to the
 * caller or else the program-wide ones; its first resume leads through entry into run(). From then
 * on control moves by resuming the next one and suspending or finishing the present one, directly
 * when both are fibers. A null handle_ means that there is no thread: before the start, after a
 * refused creation and after endThread.
 */
#include <simulation/process_thread.h>
#include <simulation/sequencing_set.h>

#include "context.h"
#include "fatal_error.h"
#include "platform/fiber/fiber_thread.h"
#include "platform/thread_layer.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace sim {

namespace {
// Read by start only for a process made outside a simulation; inside one, the context's own
// settings count.
std::atomic<bool> singleProcessorSetting{true};
std::atomic<std::size_t> stackSizeSetting{0};

// -1 until the backend is set or read from the environment.
std::atomic<int> backendSetting{-1};
std::once_flag environmentRead;

// An unset or empty variable means threads. The match is exact, so "Fiber" ends in the fatal
// error.
int backendFromEnvironment()
{
    const char* value = std::getenv("SIMULATION_CONTEXT");
    if (value == nullptr || *value == '\0' || std::string(value) == "thread")
        return static_cast<int>(ContextBackend::thread);
    if (std::string(value) == "fiber")
        return static_cast<int>(ContextBackend::fiber);
    std::string reason = "SIMULATION_CONTEXT is \"" + std::string(value) + "\"; it must be fiber or thread";
    detail::fatalError(reason.c_str());
}

// The program-wide settings may change only while no simulation exists: a
// change inside a run would make its later processes differ from its earlier
// ones.
bool programSettingsMayChange()
{
    return platform::simulationsAtOnce() == 0;
}

// Without this, the unsigned subtraction behind fiberAt in start could wrap to a huge offset.
static_assert(sizeof(platform::fibers::FiberThread) <= ProcessThread::inPlaceRoom,
              "ProcessThread keeps too little room for a fiber");
static_assert(alignof(platform::fibers::FiberThread) <= alignof(std::max_align_t));

[[noreturn]] void backendsMixed()
{
    detail::fatalError("the processor was handed between processes of two backends (threads and fibers) in one "
                       "run: a process made outside a simulation for another backend was scheduled in it; every "
                       "process of a simulation must use its backend (Settings::backend)");
}
} // namespace

ContextBackend Settings::programBackend()
{
    return ProcessThread::contextBackend();
}

std::size_t Settings::programStackSize()
{
    return ProcessThread::stackSize();
}

bool Settings::programSingleProcessor()
{
    return ProcessThread::singleProcessor();
}

bool Settings::programContentTracking()
{
    return sequencingSetTracking();
}

bool ProcessThread::setContextBackend(ContextBackend backend)
{
    if (!programSettingsMayChange())
        return false;
    // Uses up the flag with an empty action, so that a later contextBackend() neither reads the
    // environment over this choice nor fails on a bad value there.
    std::call_once(environmentRead, [] {});
    backendSetting = static_cast<int>(backend);
    return true;
}

ContextBackend ProcessThread::contextBackend()
{
    // The environment is read at most once; changing the variable afterwards has no effect.
    std::call_once(environmentRead, [] {
        int expected = -1;
        backendSetting.compare_exchange_strong(expected, backendFromEnvironment());
    });
    return static_cast<ContextBackend>(backendSetting.load());
}

bool ProcessThread::setSingleProcessor(bool on)
{
    if (!programSettingsMayChange())
        return false;
    singleProcessorSetting = on;
    return true;
}

bool ProcessThread::singleProcessor()
{
    return singleProcessorSetting;
}

bool ProcessThread::setStackSize(std::size_t bytes)
{
    if (!programSettingsMayChange())
        return false;
    stackSizeSetting = bytes;
    return true;
}

std::size_t ProcessThread::stackSize()
{
    return stackSizeSetting;
}

ProcessThread::~ProcessThread()
{
    // For a Process the handle is already null here, because its destructor ends the thread while
    // the members that run() uses still exist.
    endThread();
}

void ProcessThread::entry(void* self)
{
    static_cast<ProcessThread*>(self)->run();
}

void ProcessThread::start()
{
    start(0);
}

void ProcessThread::start(std::size_t stackBytes)
{
    // A second start keeps the existing thread and ignores its stack size.
    if (handle_ != nullptr)
        return;
    platform::ThreadSettings settings;
    // A thread of a simulation makes threads as its simulation says.
    const detail::Context* context = detail::boundContext();
    if (context != nullptr && context->block != nullptr) {
        settings.stackSize = context->settings.stackSize;
        settings.singleProcessor = context->settings.singleProcessor;
        settings.backend = context->settings.backend;
    } else {
        settings.stackSize = stackSizeSetting;
        settings.singleProcessor = singleProcessorSetting;
        settings.backend = contextBackend();
    }
    // The process's own size wins over both sources; 0 keeps what was chosen above.
    if (stackBytes != 0)
        settings.stackSize = stackBytes;
    // A fiber made in place lies at the end of the room, beside the fields
    // of this object and of its process that every event reads with it.
    constexpr std::size_t fiberAt = (inPlaceRoom - sizeof(platform::fibers::FiberThread))
        / alignof(platform::fibers::FiberThread) * alignof(platform::fibers::FiberThread);
    // The offset is rounded down to the fiber's alignment: with a room of 256 bytes, a fiber of
    // 200 and an alignment of 16, 56 becomes 48 and the fiber ends at byte 248, inside the room.
    handle_ = platform::createSuspendedThread(&ProcessThread::entry, this, threadId_, settings, inPlace_ + fiberAt);
    // A refused creation leaves this false, so onFiber_ implies a handle, which the fiber paths
    // below rely on.
    onFiber_ = handle_ != nullptr && settings.backend == ContextBackend::fiber;
}

int ProcessThread::resume()
{
    // The calling thread already runs and could not wait for its own suspension.
    if (handle_ == nullptr || isCallingThread())
        return 0;
    return platform::resumeUntilSuspended(*handle_);
}

int ProcessThread::handOver(ProcessThread& next)
{
    // The joint hand-over needs two threads, with this one calling. Otherwise the two steps are
    // made apart, and each of them accepts a missing thread.
    if (handle_ == nullptr || !isCallingThread() || next.handle_ == nullptr || next.isCallingThread()) {
        next.resume();
        return suspend();
    }
    return platform::handOver(*next.handle_, *handle_);
}

void ProcessThread::switchTo(ProcessThread& next)
{
    if (onFiber_ && next.onFiber_) {
        platform::fibers::switchTo(platform::fibers::fiberOf(handle_), platform::fibers::fiberOf(next.handle_));
        return;
    }
    // A missing thread also has onFiber_ false, so the flags may differ without any mixing; the
    // handle checks keep that case out of the error.
    if (onFiber_ != next.onFiber_ && handle_ != nullptr && next.handle_ != nullptr)
        backendsMixed();
    handOver(next);
}

void ProcessThread::finishAndSwitchTo(ProcessThread& next)
{
    if (onFiber_ && next.onFiber_) {
        platform::fibers::finishAndSwitchTo(
            platform::fibers::fiberOf(handle_), platform::fibers::fiberOf(next.handle_));
        return;
    }
    if (onFiber_ != next.onFiber_ && handle_ != nullptr && next.handle_ != nullptr)
        backendsMixed();
    // The caller is not suspended: it returns through run() and its thread ends while the next one
    // runs.
    next.resume();
}

int ProcessThread::suspend()
{
    if (handle_ == nullptr)
        return 0;
    return platform::suspendThread(*handle_);
}

bool ProcessThread::isCallingThread() const
{
    if (handle_ == nullptr)
        return false;
    // Fibers can share one system thread, so the thread's identity would not tell them apart.
    if (onFiber_)
        return platform::fibers::isRunning(platform::fibers::fiberOf(handle_));
    return platform::isCallingThread(*handle_);
}

void ProcessThread::waitForEnd()
{
    if (handle_ != nullptr)
        platform::waitForEnd(*handle_);
}

void ProcessThread::endThread()
{
    if (handle_ == nullptr)
        return;
    // Checked before the destruction, which waits for the thread's end: a thread would wait for
    // itself forever.
    if (isCallingThread())
        detail::fatalError("a process cannot be destroyed by its own thread");
    platform::destroyThread(handle_);
    // Makes a repeated call, such as the one from the base destructor, do nothing.
    handle_ = nullptr;
    onFiber_ = false;
}

} // namespace sim
