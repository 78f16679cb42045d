#pragma once

// The number of live threads of the test program: on Windows from a snapshot
// of the system's threads, elsewhere from /proc/self/task.
// A process thread ends a moment after its body has returned (or after its
// process is destroyed), so a test that wants the count back where it started
// polls for it, up to a generous bound, instead of reading it once.

#include <simulation/process_thread.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <tlhelp32.h>
#endif

namespace sim::reliability {

// None where the system does not list the threads of a program.
inline std::optional<int> liveThreadCount()
{
#if defined(_WIN32)
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return std::nullopt;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    }
    CloseHandle(snapshot);
    return count;
#else
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/self/task", error);
    if (error)
        return std::nullopt;
    int count = 0;
    for (const auto& entry : tasks) {
        (void)entry;
        ++count;
    }
    return count;
#endif
}

// The system threads that each process (the main block included) adds while
// it lives: one on the thread backend, none on fibers, whose processes all run
// on the thread that runs the simulation.
inline int threadsPerProcess()
{
    return ProcessThread::contextBackend() == ContextBackend::thread ? 1 : 0;
}

// The count to come back to. Some runtimes (ThreadSanitizer's, for one) start
// a helper thread of their own with the first thread a program creates; one
// thread is started and joined first so that such a helper is counted here.
// The joined thread itself may still be listed for a moment after the join
// has returned, so the count is read until that thread is gone: until it is
// back to what it was before, or has stayed put for a while (a helper that
// stays).
inline std::optional<int> baselineThreadCount()
{
    const std::optional<int> without = liveThreadCount();
    std::thread([] {}).join();
    std::optional<int> count = liveThreadCount();
    auto steadySince = std::chrono::steady_clock::now();
    while (count && without && *count > *without
           && std::chrono::steady_clock::now() - steadySince < std::chrono::milliseconds(100)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::optional<int> next = liveThreadCount();
        if (next != count) {
            count = next;
            steadySince = std::chrono::steady_clock::now();
        }
    }
    return count;
}

// Polls until the count is `expected` or the bound has passed; answers the
// last count read. The bound only keeps a leak from hanging the test: nothing
// is concluded from how long the wait took.
inline std::optional<int> awaitLiveThreadCount(int expected, std::chrono::seconds bound = std::chrono::seconds(20))
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    std::optional<int> count = liveThreadCount();
    while (count && *count != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = liveThreadCount();
    }
    return count;
}

} // namespace sim::reliability
