#include <simulation/process_thread.h>

#include "fatal_error.h"
#include "platform/thread_layer.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace sim {

namespace {
std::atomic<bool> singleProcessorSetting{true};
std::atomic<std::size_t> stackSizeSetting{0};

// -1 until the backend is set or read from the environment.
std::atomic<int> backendSetting{-1};
std::once_flag environmentRead;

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
} // namespace

void ProcessThread::setContextBackend(ContextBackend backend)
{
    std::call_once(environmentRead, [] {});
    backendSetting = static_cast<int>(backend);
}

ContextBackend ProcessThread::contextBackend()
{
    std::call_once(environmentRead, [] {
        int expected = -1;
        backendSetting.compare_exchange_strong(expected, backendFromEnvironment());
    });
    return static_cast<ContextBackend>(backendSetting.load());
}

void ProcessThread::setSingleProcessor(bool on)
{
    singleProcessorSetting = on;
}

bool ProcessThread::singleProcessor()
{
    return singleProcessorSetting;
}

void ProcessThread::setStackSize(std::size_t bytes)
{
    stackSizeSetting = bytes;
}

std::size_t ProcessThread::stackSize()
{
    return stackSizeSetting;
}

ProcessThread::~ProcessThread()
{
    endThread();
}

void ProcessThread::entry(void* self)
{
    static_cast<ProcessThread*>(self)->run();
}

void ProcessThread::start()
{
    if (handle_ != nullptr)
        return;
    platform::ThreadSettings settings;
    settings.stackSize = stackSizeSetting;
    settings.singleProcessor = singleProcessorSetting;
    settings.backend = contextBackend() == ContextBackend::fiber ? platform::Backend::fiber : platform::Backend::thread;
    handle_ = platform::createSuspendedThread(&ProcessThread::entry, this, threadId_, settings);
}

int ProcessThread::resume()
{
    if (handle_ == nullptr || platform::isCallingThread(*handle_))
        return 0;
    return platform::resumeUntilSuspended(*handle_);
}

int ProcessThread::handOver(ProcessThread& next)
{
    if (handle_ == nullptr || !platform::isCallingThread(*handle_) || next.handle_ == nullptr
        || platform::isCallingThread(*next.handle_)) {
        next.resume();
        return suspend();
    }
    return platform::handOver(*next.handle_, *handle_);
}

int ProcessThread::suspend()
{
    if (handle_ == nullptr)
        return 0;
    return platform::suspendThread(*handle_);
}

bool ProcessThread::isCallingThread() const
{
    return handle_ != nullptr && platform::isCallingThread(*handle_);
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
    if (platform::isCallingThread(*handle_))
        detail::fatalError("a process cannot be destroyed by its own thread");
    platform::destroyThread(handle_);
    handle_ = nullptr;
}

} // namespace sim
