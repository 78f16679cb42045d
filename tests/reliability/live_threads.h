#pragma once

// The number of live threads of the test program, read from /proc/self/task.
// A process thread ends a moment after its body has returned (or after its
// process is destroyed), so a test that wants the count back where it started
// polls for it, up to a generous bound, instead of reading it once.

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

namespace sim::reliability {

// None where the system does not list the threads of a program.
inline std::optional<int> liveThreadCount()
{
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
}

// The count to come back to. Some runtimes (ThreadSanitizer's, for one) start
// a helper thread of their own with the first thread a program creates; one
// thread is started and joined first so that such a helper is counted here.
inline std::optional<int> baselineThreadCount()
{
    std::thread([] {}).join();
    return liveThreadCount();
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
