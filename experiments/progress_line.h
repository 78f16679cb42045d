#pragma once

#include <chrono>

namespace sim::detail {

// The line on standard error that shows how far a run of replications has
// come: done, elapsed, an estimate of the time left. It writes only when
// standard error is a terminal, so logs and pipes get nothing, and at most a
// few times a second. The line is cleared when the object is destroyed.
class ProgressLine {
public:
    ProgressLine(long long total, bool wanted);
    ~ProgressLine();

    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Called with the number of replications done so far.
    void update(long long done);

private:
    long long total_;
    bool shown_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastShown_;
};

bool standardErrorIsTerminal();

} // namespace sim::detail
