#pragma once

// How the layer's dispatch (thread_layer.cpp) makes a thread of each backend.

#include "thread_layer.h"

namespace sim::platform {

// The platform's operating-system threads (posix/ or win32/).
NativeThread* createSystemThread(ThreadEntry entry, void* argument, std::uint32_t& threadId,
                                 const ThreadSettings& settings);

// A fiber on the calling host thread (fiber/).
NativeThread* createFiber(ThreadEntry entry, void* argument, std::uint32_t& threadId,
                          const ThreadSettings& settings);

} // namespace sim::platform
