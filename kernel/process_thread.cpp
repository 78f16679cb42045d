#include <simulation/process_thread.h>

#include "fatal_error.h"
#include "platform/thread_layer.h"

#include <atomic>

namespace sim {

namespace {
std::atomic<bool> singleProcessorSetting{true};
std::atomic<std::size_t> stackSizeSetting{0};
} // namespace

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
