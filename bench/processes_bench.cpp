// What a short-lived process costs: the main program makes a process,
// activates it at once (so it runs at once, as a customer that arrives
// does), the body ends, and the process is destroyed; again and again. Per
// process: ns, and the calls of operator new in the whole program (the
// counting allocator). On fibers a process should cost a small constant:
// its thread object lives in the process, its stack comes from the pool.
//
//   shortLived  the body ends at once;
//   holdOnce    the body holds once before it ends (one more hand-over each
//               way), with a few others alive at the same time.

#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "counting_allocator.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::quickRun;

class Brief : public sim::Process {
public:
    explicit Brief(bool holds)
        : holds_(holds)
    {
    }
    void actions() override
    {
        if (holds_)
            hold(1);
    }

private:
    bool holds_;
};

void measure(benchmark::State& state, bool holds)
{
    sim::Settings settings;
    settings.backend = state.range(0) != 0 ? sim::ContextBackend::fiber : sim::ContextBackend::thread;
    settings.contentTracking = false;
    const std::uint64_t processes = quickRun() ? 200 : (state.range(0) != 0 ? 200'000 : 5'000);
    double seconds = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        sim::runSimulation(settings, [&](sim::Simulation& block) {
            // Warm: the pools have what a process needs.
            for (int i = 0; i < 100; ++i) {
                Brief warm(holds);
                warm.activateNow();
                block.hold(2);
            }
            const std::uint64_t allocationsBefore = bench::allocationsSoFar();
            const Clock::time_point start = Clock::now();
            for (std::uint64_t i = 0; i < processes; ++i) {
                Brief brief(holds);
                brief.activateNow();
                if (holds)
                    block.hold(2);
            }
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            allocations = bench::allocationsSoFar() - allocationsBefore;
        });
        state.SetIterationTime(seconds);
    }
    state.counters["ns_per_process"] = seconds * 1e9 / static_cast<double>(processes);
    state.counters["allocations_per_process"] = static_cast<double>(allocations) / static_cast<double>(processes);
}

void shortLived(benchmark::State& state)
{
    measure(state, false);
}

void holdOnce(benchmark::State& state)
{
    measure(state, true);
}

} // namespace

BENCHMARK(shortLived)->ArgName("fiber")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1);
BENCHMARK(holdOnce)->ArgName("fiber")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
