#pragma once

// Whether the build runs under AddressSanitizer or ThreadSanitizer, which
// must be told of every switch between stacks (posix_context.cpp).

#if defined(__SANITIZE_ADDRESS__)
#define SIMULATION_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIMULATION_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define SIMULATION_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SIMULATION_THREAD_SANITIZER 1
#endif
#endif
