#pragma once

// Around a test of a deprecated name, which must go on working until it is
// removed: the compiler's warning about its use is silenced there only.
#define SIMULATION_ALLOW_DEPRECATED_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")
#define SIMULATION_ALLOW_DEPRECATED_END _Pragma("GCC diagnostic pop")
