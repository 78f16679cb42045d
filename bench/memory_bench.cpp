// Memory per process: the growth of the program's resident (and virtual)
// memory when N processes exist, each having run once and now suspended,
// beside N plain threads that have each run once and wait on a semaphore.
//
// The kernel is measured with the system's stack size and with 64 KiB stacks.
// Each figure is measured once, in a fresh state of the program, and reported
// as counters in bytes per process (per thread for the baseline).

#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

class Sleeper : public sim::Process {
public:
    void actions() override { passivate(); }
};

void reportGrowth(benchmark::State& state, const bench::Memory& before, const bench::Memory& after, std::int64_t n)
{
    state.counters["resident_per_process"] = static_cast<double>(after.resident - before.resident) / static_cast<double>(n);
    state.counters["virtual_per_process"] = static_cast<double>(after.virtualSize - before.virtualSize) / static_cast<double>(n);
}

void kernelMemory(benchmark::State& state)
{
    const auto n = bench::sizeOf(state.range(0));
    sim::ProcessThread::setStackSize(static_cast<std::size_t>(state.range(1)) * 1024);
    bench::Memory before;
    bench::Memory after;
    for (auto _ : state) {
        sim::runSimulation([&](sim::Simulation& block) {
            sim::SQS->setContentTracking(false);
            before = bench::processMemory();
            std::vector<std::unique_ptr<Sleeper>> sleepers;
            sleepers.reserve(static_cast<std::size_t>(n));
            for (std::int64_t i = 0; i < n; ++i) {
                sleepers.push_back(std::make_unique<Sleeper>());
                sleepers.back()->activateAt(0);
            }
            // Every sleeper runs once, behind the block, and passivates.
            block.hold(1);
            after = bench::processMemory();
            sleepers.clear();
        });
    }
    sim::ProcessThread::setStackSize(0);
    reportGrowth(state, before, after, n);
}

void rawMemory(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(bench::sizeOf(state.range(0)));
    bench::Memory before;
    bench::Memory after;
    for (auto _ : state) {
        before = bench::processMemory();
        std::vector<std::unique_ptr<std::binary_semaphore>> wakeups;
        for (std::size_t i = 0; i < n; ++i)
            wakeups.push_back(std::make_unique<std::binary_semaphore>(0));
        std::atomic<std::size_t> waiting{0};
        std::vector<std::thread> threads;
        threads.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            threads.emplace_back([&, i] {
                ++waiting;
                wakeups[i]->acquire();
            });
        }
        while (waiting.load() != n)
            std::this_thread::yield();
        after = bench::processMemory();
        for (auto& wakeup : wakeups)
            wakeup->release();
        for (auto& thread : threads)
            thread.join();
    }
    reportGrowth(state, before, after, static_cast<std::int64_t>(n));
}

// Short-lived customers that the simulation owns, on fibers: one arrives
// every unit of time and stays 1.5, so two at most are alive at once. The
// resident size is read after the first tenth of them and after the last,
// so that a leak (a customer kept after its body ended) shows as growth per
// customer; the live count at its highest is reported beside it.
void ownedCustomers(benchmark::State& state)
{
    const auto n = bench::sizeOf(state.range(0));
    bench::Memory early;
    bench::Memory late;
    std::size_t mostOwned = 0;
    for (auto _ : state) {
        sim::runSimulation({.backend = sim::ContextBackend::fiber}, [&](sim::Simulation& block) {
            sim::SQS->setContentTracking(false);
            for (std::int64_t i = 0; i < n; ++i) {
                block.start([](sim::Process& self) { self.hold(1.5); });
                mostOwned = std::max(mostOwned, block.ownedProcesses());
                block.hold(1);
                if (i == n / 10)
                    early = bench::processMemory();
            }
            late = bench::processMemory();
        });
    }
    state.counters["resident_growth_per_customer"] =
        static_cast<double>(late.resident - early.resident) / static_cast<double>(n - n / 10);
    state.counters["resident_after_all_mib"] = static_cast<double>(late.resident) / (1024.0 * 1024.0);
    state.counters["most_alive"] = static_cast<double>(mostOwned);
}

} // namespace

// Stack sizes in KiB; 0 is the system's default.
BENCHMARK(kernelMemory)->ArgNames({"n", "stack_kib"})->Args({10000, 0})->Args({10000, 64})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(rawMemory)->ArgName("n")->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ownedCustomers)->ArgName("n")->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
