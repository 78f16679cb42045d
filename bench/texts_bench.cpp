// What the display texts cost: the hold model with the sequencing set's
// content tracking on beside the same model with it off, and a resource queue
// of 2 000 and of 20 000 waiters with its tracking on and off, beside plain
// threads passing a token down a chain as long, all in one run.
//
// Every allocation of the program goes through a counting operator new
// (counting_allocator.cpp), so that each figure comes with the allocations
// made per event. The kernel's
// own work allocates the same with tracking on or off; the difference is what
// the texts allocate. The "read" rows read the first notice's name at every
// event, to show that the counter sees a text as soon as one is made.

#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "counting_allocator.h"

namespace {

using bench::allocationsSoFar;

// What the holders share.
struct Model {
    benchmark::State& state;
    bool readName;
    bench::Durations durations;
    sim::Simulation* block = nullptr;
    std::uint64_t events = 0;
    std::uint64_t textBytes = 0;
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
            if (model_.readName)
                model_.textBytes += sim::firstNotice()->getName().size();
            hold(model_.durations.next());
        }
        model_.block->reactivateNow();
    }

private:
    Model& model_;
};

// The hold model: N processes holding exponential times of mean 1; one
// iteration is one event.
void textsHoldModel(benchmark::State& state)
{
    const auto n = static_cast<int>(bench::sizeOf(state.range(0)));
    const bool tracking = state.range(1) != 0;
    Model model{state, state.range(2) != 0, bench::Durations{}};
    std::uint64_t allocated = 0;
    sim::setSequencingSetTracking(tracking);
    sim::runSimulation([&](sim::Simulation& block) {
        model.block = &block;
        std::vector<std::unique_ptr<Holder>> holders;
        holders.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            holders.push_back(std::make_unique<Holder>(model));
            holders.back()->activateAt(model.durations.next());
        }
        std::uint64_t before = allocationsSoFar();
        block.hold(1e300);
        allocated = allocationsSoFar() - before;
        holders.clear();
    });
    sim::setSequencingSetTracking(true);
    bench::reportEvents(state, model.events);
    state.counters["allocations_per_event"] =
        model.events == 0 ? 0.0 : static_cast<double>(allocated) / static_cast<double>(model.events);
    benchmark::DoNotOptimize(model.textBytes);
}

// A resource queue of N waiters: N processes ask a resource with no unit
// free and queue; one release of N units wakes them all, and each takes its
// unit and passivates. Each waiter has run once and passivated before the
// clock starts, and its thread ends after the clock stops, as the plain
// threads of the baseline start before and end after it, so that neither
// creating, first starting nor ending a thread is counted.
class Waiter : public sim::Process {
public:
    explicit Waiter(sim::Resource& resource)
        : resource_(resource)
    {
    }
    void actions() override
    {
        passivate();
        resource_.acquire(1);
        passivate();
    }

private:
    sim::Resource& resource_;
};

void resourceQueue(benchmark::State& state)
{
    const auto n = static_cast<int>(bench::sizeOf(state.range(0)));
    const bool tracking = state.range(1) != 0;
    // Small stacks: N threads exist at once.
    sim::ProcessThread::setStackSize(64 * 1024);
    double totalSeconds = 0;
    std::uint64_t allocated = 0;
    std::uint64_t waiters = 0;
    for (auto _ : state) {
        double seconds = 0;
        sim::setSequencingSetTracking(tracking);
        sim::runSimulation([&](sim::Simulation& block) {
            sim::Resource resource(0);
            resource.setQueueContentTracking(tracking);
            std::vector<std::unique_ptr<Waiter>> queue;
            queue.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                queue.push_back(std::make_unique<Waiter>(resource));
            for (auto& waiter : queue)
                waiter->activateAt(0);
            // Each runs for the first time and passivates.
            block.hold(1);
            std::uint64_t before = allocationsSoFar();
            auto start = std::chrono::steady_clock::now();
            for (auto& waiter : queue)
                waiter->activateAt(1);
            // Each finds no unit and queues.
            block.hold(1);
            resource.release(n);
            // Each takes its unit and passivates.
            block.hold(1);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            allocated += allocationsSoFar() - before;
            if (resource.available() != 0 || !resource.waiting().empty())
                state.SkipWithError("the waiters did not all get their units");
        });
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
        waiters += static_cast<std::uint64_t>(n);
    }
    sim::setSequencingSetTracking(true);
    sim::ProcessThread::setStackSize(0);
    state.counters["ns_per_waiter"] = waiters == 0 ? 0.0 : totalSeconds * 1e9 / static_cast<double>(waiters);
    state.counters["allocations_per_waiter"] =
        waiters == 0 ? 0.0 : static_cast<double>(allocated) / static_cast<double>(waiters);
}

// The baseline of the resource queue: N plain threads on one CPU (as the
// kernel puts its process threads), each started and waiting for its own
// semaphore. A token passes down the chain of them twice, as the
// processor passes through the queue when the waiters queue and when they
// take their units: 2N hand-overs, timed from the first.
void rawQueue(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(bench::sizeOf(state.range(0)));
    const int cpu = bench::currentCpu();
    double totalSeconds = 0;
    std::uint64_t waiters = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<std::binary_semaphore>> tokens;
        for (std::size_t i = 0; i <= n; ++i)
            tokens.push_back(std::make_unique<std::binary_semaphore>(0));
        // tokens[n] is the main thread's.
        auto next = [&](std::size_t i) { return tokens[i + 1].get(); };
        std::vector<std::thread> threads;
        threads.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            threads.emplace_back([&, i] {
                bench::pinCallingThread(cpu);
                for (int pass = 0; pass < 2; ++pass) {
                    tokens[i]->acquire();
                    next(i)->release();
                }
            });
        }
        auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < 2; ++pass) {
            tokens[0]->release();
            tokens[n]->acquire();
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (auto& thread : threads)
            thread.join();
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
        waiters += n;
    }
    state.counters["ns_per_waiter"] = waiters == 0 ? 0.0 : totalSeconds * 1e9 / static_cast<double>(waiters);
}

} // namespace

BENCHMARK(textsHoldModel)->Apply([](benchmark::internal::Benchmark* b) {
    b->ArgNames({"n", "tracking", "read"});
    for (int n : {10, 100, 1000, 10000}) {
        b->Args({n, 1, 0});
        b->Args({n, 0, 0});
    }
    b->Args({100, 1, 1});
    b->UseRealTime();
});

BENCHMARK(resourceQueue)->Apply([](benchmark::internal::Benchmark* b) {
    b->ArgNames({"waiters", "tracking"});
    for (int n : {2000, 20000}) {
        b->Args({n, 1});
        b->Args({n, 0});
    }
    b->UseManualTime()->Iterations(1);
});

BENCHMARK(rawQueue)->Apply([](benchmark::internal::Benchmark* b) {
    b->ArgNames({"waiters"});
    for (int n : {2000, 20000})
        b->Args({n});
    b->UseManualTime()->Iterations(1);
});

BENCHMARK_MAIN();
