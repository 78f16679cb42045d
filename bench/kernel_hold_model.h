#pragma once

// The hold model through the kernel, as bench_backends and bench_sequencing
// time it: n processes activated at time 0, each holding Exp(1) times for
// ever, content tracking off. The counted events begin once every process
// has started and end at the target, when the main block is woken to end the
// run.

#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "draws.h"

namespace bench {

struct KernelHoldRun {
    int n = 0;
    int started = 0;
    std::uint64_t target = 0;
    std::uint64_t events = 0;
    Durations durations;
    sim::Simulation* block = nullptr;
    // What the run answered (sim::runSimulation): 0 when it ended well.
    int status = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point end;

    double seconds() const { return std::chrono::duration<double>(end - start).count(); }
};

class KernelHolder : public sim::Process {
public:
    explicit KernelHolder(KernelHoldRun& run)
        : run_(run)
    {
    }
    void actions() override
    {
        if (++run_.started == run_.n)
            run_.start = std::chrono::steady_clock::now();
        for (;;) {
            hold(run_.durations.next());
            if (run_.started == run_.n && ++run_.events == run_.target) {
                run_.end = std::chrono::steady_clock::now();
                run_.block->reactivateNow();
            }
        }
    }

private:
    KernelHoldRun& run_;
};

// One run of the model on the backend the program's defaults give.
inline KernelHoldRun runKernelHoldModel(int n, std::uint64_t target)
{
    KernelHoldRun run;
    run.n = n;
    run.target = target;
    run.status = sim::runSimulation([&](sim::Simulation& block) {
        run.block = &block;
        sim::SQS->setContentTracking(false);
        std::vector<std::unique_ptr<KernelHolder>> holders;
        holders.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            holders.push_back(std::make_unique<KernelHolder>(run));
            holders.back()->activateAt(0);
        }
        block.hold(1e300);
        holders.clear();
    });
    return run;
}

} // namespace bench
