// The hold model: N processes, each holding an exponential time of mean 1
// again and again, with the sequencing set's content text rebuilt on every
// change (tracking on) or not (tracking off), beside N plain threads passing
// a token through semaphores, in a ring and in a random order.
//
// One iteration is one event: whichever process is current counts it before
// it holds, so ns per iteration is ns per event. In the kernel most events
// hand the processor to another process (all but those after which the
// holder's notice is still first); in the ring every event is a hand-over.

#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <semaphore>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

// What the holders share: the benchmark's state, the durations, and the main
// block to wake when the benchmark has counted enough events.
struct Model {
    benchmark::State& state;
    bench::Durations durations;
    sim::Simulation* block = nullptr;
    std::uint64_t events = 0;
};

class Holder : public sim::Process {
public:
    explicit Holder(Model& model)
        : model_(model)
    {
    }
    void actions() override
    {
        while (model_.state.KeepRunning()) {
            ++model_.events;
            hold(model_.durations.next());
        }
        // Enough: the main block, parked at the end of time, runs now and
        // takes the model apart; this process is never resumed again.
        model_.block->reactivateNow();
    }

private:
    Model& model_;
};

void kernelHoldModel(benchmark::State& state)
{
    const auto n = static_cast<int>(bench::sizeOf(state.range(0)));
    const bool tracking = state.range(1) != 0;
    bench::useSingleProcessor(state.range(2) != 0);
    Model model{state, bench::Durations{}};
    sim::runSimulation([&](sim::Simulation& block) {
        model.block = &block;
        std::vector<std::unique_ptr<Holder>> holders;
        holders.reserve(static_cast<std::size_t>(n));
        // Scheduled with tracking off, so that setting up N processes does
        // not cost N rebuilds of a growing text.
        sim::SQS->setContentTracking(false);
        for (int i = 0; i < n; ++i) {
            holders.push_back(std::make_unique<Holder>(model));
            holders.back()->activateAt(model.durations.next());
        }
        sim::SQS->setContentTracking(tracking);
        sim::SQS->refreshContent();
        // The block waits behind every holder until one of them wakes it.
        block.hold(1e300);
        sim::SQS->setContentTracking(false);
        holders.clear();
    });
    bench::reportEvents(state, model.events);
}

// N plain threads passing a token; each counts an event and wakes the next:
// the next in a ring, or (random) one drawn at random among the others, as
// the hold model's order of events is.
template <bool random>
void rawToken(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(bench::sizeOf(state.range(0)));
    std::mt19937_64 draws(12345);
    std::uniform_int_distribution<std::size_t> other(1, n - 1);
    const bool pinned = state.range(2) != 0;
    const int cpu = bench::currentCpu();
    std::vector<std::unique_ptr<std::binary_semaphore>> tokens;
    for (std::size_t i = 0; i < n; ++i)
        tokens.push_back(std::make_unique<std::binary_semaphore>(0));
    std::atomic<bool> stop{false};
    std::uint64_t events = 0;

    std::vector<std::thread> ring;
    ring.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        ring.emplace_back([&, i] {
            if (pinned)
                bench::pinCallingThread(cpu);
            auto& mine = *tokens[i];
            for (;;) {
                mine.acquire();
                if (stop.load(std::memory_order_relaxed))
                    return;
                if (!state.KeepRunning()) {
                    // Every other thread waits for the token: wake each once.
                    stop = true;
                    for (std::size_t j = 0; j < n; ++j) {
                        if (j != i)
                            tokens[j]->release();
                    }
                    return;
                }
                ++events;
                // Drawn while holding the token: one thread draws at a time.
                tokens[(i + (random ? other(draws) : 1)) % n]->release();
            }
        });
    }
    tokens[0]->release();
    for (auto& thread : ring)
        thread.join();
    bench::reportEvents(state, events);
}

void holdModelArguments(benchmark::internal::Benchmark* b, bool kernel)
{
    b->ArgNames({"n", "tracking", "pinned"});
    for (int pinned : {0, 1}) {
        for (int n : {10, 100, 1000, 10000}) {
            if (kernel)
                b->Args({n, 1, pinned});
            b->Args({n, 0, pinned});
        }
    }
    b->UseRealTime()->MeasureProcessCPUTime();
}

} // namespace

BENCHMARK(kernelHoldModel)->Apply([](benchmark::internal::Benchmark* b) { holdModelArguments(b, true); });
BENCHMARK(rawToken<false>)->Name("rawRing")->Apply([](benchmark::internal::Benchmark* b) { holdModelArguments(b, false); });
BENCHMARK(rawToken<true>)->Name("rawRandom")->Apply([](benchmark::internal::Benchmark* b) { holdModelArguments(b, false); });

BENCHMARK_MAIN();
