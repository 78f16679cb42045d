/*
 * Keeps one terminal line up to date: the constructor decides once whether anything is shown and
 * starts the clock, and each later update overwrites the same line in place.
 */
#include "progress_line.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace sim::detail {

bool standardErrorIsTerminal()
{
#if defined(_WIN32)
    return _isatty(2) != 0;
#else
    return isatty(2) != 0;
#endif
}

ProgressLine::ProgressLine(long long total, bool wanted)
    : total_(total)
    , shown_(wanted && standardErrorIsTerminal())
    , start_(std::chrono::steady_clock::now())
    , lastShown_(start_)
{
}

ProgressLine::~ProgressLine()
{
    if (shown_)
        std::fputs("\r\033[K", stderr);
}

void ProgressLine::update(long long done)
{
    if (!shown_)
        return;
    auto now = std::chrono::steady_clock::now();
    // The call with done equal to the total skips the 200 ms wait, so the final count is drawn.
    if (done < total_ && now - lastShown_ < std::chrono::milliseconds(200))
        return;
    lastShown_ = now;
    double elapsed = std::chrono::duration<double>(now - start_).count();
    // Assumes the average pace so far holds: 25 of 100 done in 10 s gives 10 * 75 / 25 = 30 s
    // left. Nothing done yet would divide by zero, so it shows 0.
    double left = done > 0 ? elapsed * static_cast<double>(total_ - done) / static_cast<double>(done) : 0;
    std::fprintf(stderr, "\r\033[Kreplications %lld/%lld, %.1f s elapsed, about %.1f s left", done, total_, elapsed,
                 left);
    std::fflush(stderr);
}

} // namespace sim::detail
