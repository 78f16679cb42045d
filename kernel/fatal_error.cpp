#include "fatal_error.h"

#include <cstdio>
#include <cstdlib>

namespace sim::detail {

void fatalError(const char* reason)
{
    std::fflush(stdout);
    std::fprintf(stderr, "simulation: %s\n", reason);
    std::fflush(stderr);
    // Other process threads are suspended in the middle of their bodies; end
    // the program without running static destructors under them.
    std::_Exit(fatalExitStatus);
}

} // namespace sim::detail
