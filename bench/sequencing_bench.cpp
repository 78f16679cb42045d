// What an event's data costs: the hold model through the kernel on fibers
// beside its floor and the floor's heap alone, and the kernel's sequencing set
// alone beside that heap, all in one program run:
//
//   kernelHold  N processes, all activated at time 0, each holding an
//               exponential time of mean 1 again and again, content tracking
//               off, on fibers; the clock starts once every process has made
//               its first step and stops after a fixed number of events;
//   floorHold   the same events with a bare Boost.Context switch and a binary
//               heap of (time, sequence) (floor_models.h);
//   heapAlone   that heap alone, no switch: pop the first, push it again later;
//   setAlone    the kernel's sequencing set alone, no switch: the main block,
//               first at time 0, moves the notice that follows its own to
//               that notice's time plus a draw (a reactivation), among N
//               processes that never run;
//   floorLinked, floorLinkedPrefetched, heapLinked
//               the floor and the heap alone with the links of an exact
//               two-way list of notices inside process records as well,
//               the places drawn instead of searched (NeighbourLinks in
//               floor_models.h): what the exact list costs beyond its index
//               at the least; Prefetched loads the stack top of the context
//               after the next one ahead, the cheapest stackful switch
//               measured.
//
// Run it on one CPU with the repetitions interleaved, so that each row sees
// the same machine (bench/run does):
//     taskset -c 9 build/bench/bench/bench_sequencing --benchmark_repetitions=5
//         --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// SIMULATION_BENCH_QUICK=1 (CI's smoke run) cuts every row to a moment's work.

#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "floor_models.h"
#include "kernel_hold_model.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::quickRun;

std::int64_t processesOf(const benchmark::State& state)
{
    return bench::sizeOf(state.range(0));
}

// At least 200 000 events, and 10 per process for the largest sets.
std::uint64_t eventsFor(std::int64_t n)
{
    if (quickRun())
        return 1000;
    return std::max<std::uint64_t>(200'000, 10 * static_cast<std::uint64_t>(n));
}

void report(benchmark::State& state, Clock::time_point start, Clock::time_point end, std::uint64_t events,
    std::uint64_t& total)
{
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    total += events;
}

// ---- the kernel ----

void kernelHold(benchmark::State& state)
{
    sim::ProcessThread::setContextBackend(sim::ContextBackend::fiber);
    std::uint64_t events = 0;
    for (auto _ : state) {
        const int n = static_cast<int>(processesOf(state));
        const bench::KernelHoldRun run = bench::runKernelHoldModel(n, eventsFor(n));
        report(state, run.start, run.end, run.events, events);
    }
    bench::reportEvents(state, events);
}

class Idle : public sim::Process {
public:
    Idle()
        : Process(false)
    {
    }
    void actions() override {}
};

void setAlone(benchmark::State& state)
{
    std::uint64_t events = 0;
    for (auto _ : state) {
        const auto n = static_cast<std::size_t>(processesOf(state));
        const std::uint64_t target = eventsFor(static_cast<std::int64_t>(n));
        Clock::time_point start;
        Clock::time_point end;
        sim::runSimulation([&](sim::Simulation& block) {
            sim::SQS->setContentTracking(false);
            bench::Durations draws;
            std::vector<std::unique_ptr<Idle>> idle;
            idle.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                idle.push_back(std::make_unique<Idle>());
                idle.back()->activateAt(draws.next());
            }
            start = Clock::now();
            for (std::uint64_t e = 0; e < target; ++e) {
                sim::Process* next = block.nextEv();
                next->reactivateAt(next->evtime() + draws.next());
            }
            end = Clock::now();
            idle.clear();
        });
        report(state, start, end, target, events);
    }
    bench::reportEvents(state, events);
}

// ---- the baselines ----

template <std::uint64_t (*model)(std::size_t, std::uint64_t, const bench::floor::Mark&, const bench::floor::Mark&)>
void baseline(benchmark::State& state)
{
    std::uint64_t events = 0;
    for (auto _ : state) {
        Clock::time_point start;
        Clock::time_point end;
        const auto n = static_cast<std::size_t>(processesOf(state));
        std::uint64_t made = model(
            n, eventsFor(static_cast<std::int64_t>(n)), [&] { start = Clock::now(); }, [&] { end = Clock::now(); });
        report(state, start, end, made, events);
    }
    bench::reportEvents(state, events);
}

void floorHold(benchmark::State& state)
{
    baseline<bench::floor::floorHold>(state);
}

void heapAlone(benchmark::State& state)
{
    baseline<bench::floor::heapAlone>(state);
}

void floorLinked(benchmark::State& state)
{
    baseline<bench::floor::floorHoldLinked>(state);
}

void floorLinkedPrefetched(benchmark::State& state)
{
    baseline<bench::floor::floorHoldLinkedPrefetched>(state);
}

void heapLinked(benchmark::State& state)
{
    baseline<bench::floor::heapAloneLinked>(state);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("n");
    for (int n : {10, 1000, 10000, 100000})
        b->Arg(n);
    b->UseManualTime()->Iterations(1);
}

} // namespace

BENCHMARK(kernelHold)->Apply(sizes);
BENCHMARK(floorHold)->Apply(sizes);
BENCHMARK(heapAlone)->Apply(sizes);
BENCHMARK(setAlone)->Apply(sizes);
BENCHMARK(floorLinked)->Apply(sizes);
BENCHMARK(floorLinkedPrefetched)->Apply(sizes);
BENCHMARK(heapLinked)->Apply(sizes);

BENCHMARK_MAIN();
