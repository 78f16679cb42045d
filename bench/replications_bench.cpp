// Replications of the hold model side by side: H host threads each run a
// simulation of their own (N = 100 processes holding exponential times of
// mean 1, content tracking off), all at once. Throughput is every event of
// every run over the wall time of the whole batch, so events per second at
// H threads over H times the figure at one thread is the scaling.
//
// Each placement is measured on both context backends. A run on fibers does
// ten times the events of one on threads, so that it too lasts long enough
// (a few hundred milliseconds) for starting the host threads and making the
// first stacks not to count.
//
// Three placements of the process threads:
//   any CPU      - the single-processor option off: the system places them;
//   own CPU      - the option on, each host thread first pinned to a CPU of
//                  its own, so each simulation sits on its own processor;
//   creator CPU  - the option on with host threads unpinned: each simulation
//                  goes to whichever CPU its host thread runs on when it
//                  creates the block, so two may share one.

#include <simulation/drawing.h>
#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/random_generator.h>
#include <simulation/sequencing_set.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

constexpr int processesPerRun = 100;
constexpr std::uint64_t eventsPerThreadRun = 100000;
constexpr std::uint64_t eventsPerFiberRun = 1000000;

enum Placement : int { anyCpu = 0, ownCpu = 1, creatorCpu = 2 };

struct Run {
    sim::Simulation* block = nullptr;
    std::uint64_t events = 0;
    std::uint64_t limit = 0;
};

class Holder : public sim::Process {
public:
    explicit Holder(Run& run)
        : run_(run)
    {
    }
    void actions() override
    {
        while (run_.events < run_.limit) {
            ++run_.events;
            hold(sim::exponential(1.0));
        }
        // Enough: the main block, parked at the end of time, takes the run apart.
        run_.block->reactivateNow();
    }

private:
    Run& run_;
};

std::uint64_t oneRun(unsigned seed, std::uint64_t limit)
{
    Run run;
    run.limit = limit;
    sim::runSimulation([&](sim::Simulation& block) {
        run.block = &block;
        sim::seedRandom(seed);
        sim::SQS->setContentTracking(false);
        std::vector<std::unique_ptr<Holder>> holders;
        for (int i = 0; i < processesPerRun; ++i) {
            holders.push_back(std::make_unique<Holder>(run));
            holders.back()->activateAt(sim::exponential(1.0));
        }
        block.hold(1e300);
        holders.clear();
    });
    return run.events;
}

void replications(benchmark::State& state)
{
    const auto hosts = static_cast<int>(state.range(0));
    const auto placement = static_cast<Placement>(state.range(1));
    const bool fibers = state.range(2) != 0;
    const std::uint64_t limit = fibers ? eventsPerFiberRun : eventsPerThreadRun;
    const int cpus = static_cast<int>(std::thread::hardware_concurrency());
    bench::useSingleProcessor(placement != anyCpu);
    sim::ProcessThread::setContextBackend(fibers ? sim::ContextBackend::fiber : sim::ContextBackend::thread);
    std::uint64_t events = 0;
    for (auto _ : state) {
        std::vector<std::uint64_t> counts(static_cast<std::size_t>(hosts));
        std::vector<std::thread> threads;
        for (int h = 0; h < hosts; ++h) {
            threads.emplace_back([&counts, h, placement, cpus, limit] {
                if (placement == ownCpu)
                    bench::pinCallingThread(h % (cpus > 0 ? cpus : 1));
                counts[static_cast<std::size_t>(h)] = oneRun(100u + static_cast<unsigned>(h), limit);
            });
        }
        for (auto& thread : threads)
            thread.join();
        for (std::uint64_t count : counts)
            events += count;
    }
    bench::useSingleProcessor(true);
    sim::ProcessThread::setContextBackend(sim::ContextBackend::thread);
    state.counters["events_per_second"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
    state.counters["hosts"] = hosts;
}

BENCHMARK(replications)
    ->ArgNames({"hosts", "placement", "fiber"})
    ->ArgsProduct({{1, 2, 4, 8}, {anyCpu, ownCpu, creatorCpu}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
