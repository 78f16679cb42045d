#pragma once

// How the layer's dispatch (thread_layer.cpp) makes a thread of each backend.

#include "thread_layer.h"

#include <atomic>

namespace sim::platform {

// The platform's operating-system threads (posix/ or win32/).
NativeThread* createSystemThread(ThreadEntry entry, void* argument, std::uint32_t& threadId,
                                 const ThreadSettings& settings);

// A fiber on the calling host thread (fiber/).
NativeThread* createFiber(ThreadEntry entry, void* argument, std::uint32_t& threadId,
                          const ThreadSettings& settings, void* storage);

// Runs the fibers that are ready on the calling thread while `word` reads
// `value` (from a fiber: lets them run before it). Answers whether any ran;
// none when the thread has no ready fiber.
bool runReadyFibersWhile(std::atomic<std::uint32_t>& word, std::uint32_t value);

// The slot of the fiber that runs on the calling thread, or none.
void** runningFiberSlot();

} // namespace sim::platform
