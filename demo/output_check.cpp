/*
 * An exit handler flushes standard output and ends with status 70 on failure.
 */
#include <pubs/output_check.h>

#include <cstdio>
#include <cstdlib>

namespace demo {

namespace {

void reportLostOutput()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("pubs: standard output could not be written; the report is lost\n", stderr);
        // Calling std::exit again from an exit handler is undefined behaviour.
        std::_Exit(70);
    }
}

} // namespace

void checkOutputAtExit()
{
    std::atexit(reportLostOutput);
}

} // namespace demo
