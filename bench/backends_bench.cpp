// The two context backends side by side, each beside its honest baseline,
// all in one program run:
//
//   holdModel      N processes, all activated at time 0, each holding an
//                  exponential time of mean 1 again and again, content
//                  tracking off. The clock starts once every process has
//                  made its first step (every thread or fiber is created and
//                  parked) and stops after a fixed number of events, at
//                  least 100 per process; ns_per_event is the figure.
//   floorHoldModel the same events with nothing but a direct Boost.Context
//                  switch and a binary heap of (time, sequence): the floor
//                  that any process-oriented kernel pays.
//   heapAlone      the same events with the binary heap alone and no switch
//                  at all: what the order of events costs by itself.
//   handover       two processes alternating on hold(1): one hand-over per
//                  event; rawContextSwitch is two bare Boost.Context
//                  contexts switching to each other.
//   contractSwitch two process threads handing the processor to each other
//                  through the kernel's hand-over (ProcessThread::switchTo)
//                  and nothing else: the hand-over itself, beside the raw
//                  switch.
//   mm1            an M/M/1 queue at load 0.9 with one process per customer
//                  (created on arrival, served by a Resource of one unit,
//                  destroyed after it has left): customers per second.
//   liveProcesses  N processes that have each run once and are parked:
//                  resident bytes per process.
//
// Measure on one CPU (taskset -c 3 ...): both backends then run on it.
// SIMULATION_BENCH_QUICK=1 (CI's smoke run) cuts every size to a moment's
// work: it proves that each benchmark runs and times nothing.

#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include <boost/context/detail/fcontext.hpp>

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
namespace fc = boost::context::detail;

void useBackend(benchmark::State& state, std::size_t argument)
{
    sim::ProcessThread::setContextBackend(state.range(argument) != 0 ? sim::ContextBackend::fiber
                                                                     : sim::ContextBackend::thread);
}

using bench::quickRun;

// The number of processes of a row: as registered, or at most 100 in a
// quick run.
std::int64_t processesOf(const benchmark::State& state)
{
    return bench::sizeOf(state.range(0));
}

std::uint64_t eventsFor(std::int64_t n)
{
    if (quickRun())
        return 1000;
    // A profile takes two runs with different event counts and reads one
    // event's cost from the difference: SIMULATION_BENCH_EVENTS sets the count.
    if (const char* events = std::getenv("SIMULATION_BENCH_EVENTS"))
        return std::strtoull(events, nullptr, 10);
    if (n >= 100'000)
        return static_cast<std::uint64_t>(20 * n);
    return static_cast<std::uint64_t>(n < 2000 ? 200'000 : 100 * n);
}

// ---- the hold model through the kernel ----

void holdModel(benchmark::State& state)
{
    useBackend(state, 1);
    bench::useSingleProcessor(true);
    std::uint64_t events = 0;
    for (auto _ : state) {
        const int n = static_cast<int>(processesOf(state));
        const bench::KernelHoldRun run = bench::runKernelHoldModel(n, eventsFor(n));
        state.SetIterationTime(run.seconds());
        events += run.events;
    }
    bench::reportEvents(state, events);
}

// ---- the floor: Boost.Context and a binary heap (floor_models.h) ----

// A floor model timed around its counted events.
template <std::uint64_t (*model)(std::size_t, std::uint64_t, const bench::floor::Mark&, const bench::floor::Mark&)>
void floorBaseline(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(processesOf(state));
    std::uint64_t events = 0;
    for (auto _ : state) {
        Clock::time_point start;
        Clock::time_point end;
        events += model(
            n, eventsFor(static_cast<std::int64_t>(n)), [&] { start = Clock::now(); }, [&] { end = Clock::now(); });
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    bench::reportEvents(state, events);
}

void floorHoldModel(benchmark::State& state)
{
    floorBaseline<bench::floor::floorHold>(state);
}

// ---- the heap alone ----

void heapAlone(benchmark::State& state)
{
    floorBaseline<bench::floor::heapAlone>(state);
}

// ---- the hand-over ----

void handover(benchmark::State& state)
{
    useBackend(state, 0);
    bench::useSingleProcessor(true);
    bench::measureHandovers(state);
}

// Two process threads that hand the processor to each other through the
// kernel's hand-over and nothing else.
class Switcher : public sim::ProcessThread {
public:
    Switcher* partner = nullptr;
    benchmark::State* state = nullptr;
    std::uint64_t switches = 0;
    bool done = false;

    ~Switcher() override { endThread(); }
    using sim::ProcessThread::start;

protected:
    void run() override
    {
        if (state != nullptr) {
            for (auto _ : *state) {
                switchTo(*partner);
                switches += 2;
            }
            done = true;
            partner->done = true;
            finishAndSwitchTo(*partner);
            return;
        }
        while (!done)
            switchTo(*partner);
    }
};

void contractSwitch(benchmark::State& state)
{
    // The process threads are made as a simulation on this backend makes them.
    sim::Settings settings;
    settings.backend = state.range(0) != 0 ? sim::ContextBackend::fiber : sim::ContextBackend::thread;
    settings.singleProcessor = true;
    std::uint64_t switches = 0;
    sim::runSimulation(settings, [&](sim::Simulation&) {
        Switcher first;
        Switcher second;
        first.partner = &second;
        second.partner = &first;
        first.state = &state;
        first.start();
        second.start();
        // Out of the main program's hands: the two switch until the
        // benchmark is done, then the first ends and the second follows it.
        first.resume();
        first.waitForEnd();
        second.waitForEnd();
        switches = first.switches;
    });
    bench::reportEvents(state, switches);
}

void switchBack(fc::transfer_t transfer)
{
    for (;;)
        transfer = fc::jump_fcontext(transfer.fctx, nullptr);
}

void rawContextSwitch(benchmark::State& state)
{
    constexpr std::size_t stackSize = 64 * 1024;
    char* stack = static_cast<char*>(std::malloc(stackSize));
    fc::fcontext_t partner = fc::make_fcontext(stack + stackSize, stackSize, switchBack);
    std::uint64_t switches = 0;
    for (auto _ : state) {
        partner = fc::jump_fcontext(partner, nullptr).fctx;
        switches += 2;
    }
    std::free(stack);
    // Two switches per round trip, as the hand-over has two events.
    bench::reportEvents(state, switches);
}

// ---- M/M/1 with one process per customer ----

struct Queue {
    sim::Resource server{1};
    bench::Durations durations{777};
    std::uint64_t served = 0;
};

class Customer : public sim::Process {
public:
    explicit Customer(Queue& queue)
        : queue_(queue)
    {
    }
    void actions() override
    {
        queue_.server.acquire(1);
        hold(queue_.durations.next() * 0.9);
        queue_.server.release(1);
        ++queue_.served;
    }

private:
    Queue& queue_;
};

void mm1(benchmark::State& state)
{
    useBackend(state, 0);
    bench::useSingleProcessor(true);
    const std::uint64_t customers = quickRun() ? 1000 : 100'000;
    std::uint64_t served = 0;
    for (auto _ : state) {
        Queue queue;
        sim::runSimulation([&](sim::Simulation& block) {
            sim::SQS->setContentTracking(false);
            std::vector<std::unique_ptr<Customer>> present;
            for (std::uint64_t i = 0; i < customers; ++i) {
                block.hold(queue.durations.next());
                present.push_back(std::make_unique<Customer>(queue));
                present.back()->activateNow();
                if (present.size() >= 256) {
                    std::erase_if(present, [](const std::unique_ptr<Customer>& c) { return c->isTerminated(); });
                }
            }
            while (queue.served < customers)
                block.hold(1);
            present.clear();
        });
        served += queue.served;
    }
    state.counters["customers_per_s"] = benchmark::Counter(static_cast<double>(served), benchmark::Counter::kIsRate);
    bench::reportEvents(state, served);
}

// ---- memory per live process ----

class Sleeper : public sim::Process {
public:
    void actions() override { hold(1e9); }
};

void liveProcesses(benchmark::State& state)
{
    useBackend(state, 1);
    bench::useSingleProcessor(true);
    const auto n = static_cast<std::size_t>(processesOf(state));
    for (auto _ : state) {
        sim::runSimulation([&](sim::Simulation& block) {
            sim::SQS->setContentTracking(false);
            std::vector<std::unique_ptr<Sleeper>> sleepers;
            sleepers.reserve(n);
            block.hold(1);
            const bench::Memory before = bench::processMemory();
            for (std::size_t i = 0; i < n; ++i) {
                sleepers.push_back(std::make_unique<Sleeper>());
                sleepers.back()->activateAt(sim::time());
            }
            block.hold(1); // every sleeper has run once and is parked in its hold
            const bench::Memory after = bench::processMemory();
            state.counters["resident_bytes_per_process"] =
                static_cast<double>(after.resident - before.resident) / static_cast<double>(n);
            state.counters["virtual_bytes_per_process"] =
                static_cast<double>(after.virtualSize - before.virtualSize) / static_cast<double>(n);
            sleepers.clear();
        });
    }
    state.counters["processes"] = static_cast<double>(n);
}

} // namespace

BENCHMARK(holdModel)
    ->ArgNames({"n", "fiber"})
    ->ArgsProduct({{10, 100, 1000, 10000}, {0, 1}})
    ->Args({100000, 1})
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(floorHoldModel)
    ->ArgName("n")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(heapAlone)->ArgName("n")->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1);
BENCHMARK(handover)->ArgName("fiber")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(contractSwitch)->ArgName("fiber")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(rawContextSwitch)->UseRealTime();
BENCHMARK(mm1)->ArgName("fiber")->Arg(0)->Arg(1)->UseRealTime()->Iterations(1);
BENCHMARK(liveProcesses)
    ->ArgNames({"n", "fiber"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
