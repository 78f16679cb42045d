// Hand-overs per second of the Windows thread layer, with each way of waiting
// between resume tries (simulation/win32_resume_wait.h), measured side by side.
//
// A ring of processes each holds for one time unit, offset so that every hold
// hands the processor to the next process of the ring. With a ring of 2 the
// process handed to hands back at once, so the resume back often finds the
// first process not yet suspended and has to wait; in a larger ring that is
// rare. Each line gives the hand-overs, the seconds they took, their rate,
// and the share of hand-overs whose resume had to wait at least once.
//
//   handover_rate [hand-overs per run (default 3000)] [rounds (default 3)]

#include <simulation/simulation.h>

#include <simulation/win32_resume_wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using sim::platform::win32::ResumeWait;

class Ringer : public sim::Process {
public:
    explicit Ringer(long& holds)
        : holds_(holds)
    {
    }
    void actions() override
    {
        for (;;) {
            ++holds_;
            hold(1.0);
        }
    }

private:
    long& holds_;
};

struct Figure {
    long handovers = 0;
    double seconds = 0;
    unsigned long long waits = 0;
};

Figure measure(ResumeWait way, int ringSize, long handovers)
{
    sim::platform::win32::setResumeWait(way);
    long holds = 0;
    const double duration = static_cast<double>(handovers / ringSize);
    const auto waitsBefore = sim::platform::win32::resumeWaitsSoFar();
    const auto start = std::chrono::steady_clock::now();
    sim::runSimulation([&](sim::Simulation& block) {
        std::vector<std::unique_ptr<Ringer>> ring;
        for (int i = 0; i < ringSize; ++i) {
            ring.push_back(std::make_unique<Ringer>(holds));
            ring.back()->activateAt(0.5 + static_cast<double>(i) / ringSize);
        }
        block.hold(duration);
    });
    const auto end = std::chrono::steady_clock::now();
    Figure figure;
    figure.handovers = holds;
    figure.seconds = std::chrono::duration<double>(end - start).count();
    figure.waits = sim::platform::win32::resumeWaitsSoFar() - waitsBefore;
    return figure;
}

const char* nameOf(ResumeWait way)
{
    return way == ResumeWait::sleep ? "sleep" : "announced";
}

} // namespace

int main(int argc, char** argv)
{
    const long handovers = argc > 1 ? std::atol(argv[1]) : 3000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (handovers < 8 || rounds < 1) {
        std::fprintf(stderr, "usage: handover_rate [hand-overs >= 8] [rounds >= 1]\n");
        return 2;
    }
    std::printf("%-10s %5s %10s %9s %12s %8s\n", "wait", "ring", "hand-overs", "seconds", "per second",
        "waited");
    for (int round = 0; round < rounds; ++round) {
        for (int ringSize : {2, 8}) {
            for (ResumeWait way : {ResumeWait::sleep, ResumeWait::announced}) {
                Figure f = measure(way, ringSize, handovers);
                std::printf("%-10s %5d %10ld %9.3f %12.0f %7.1f%%\n", nameOf(way), ringSize, f.handovers,
                    f.seconds, static_cast<double>(f.handovers) / f.seconds,
                    100.0 * static_cast<double>(f.waits) / static_cast<double>(f.handovers));
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
