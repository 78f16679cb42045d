// Replications of the hold model side by side: H host threads each run a
// simulation of their own (N = 100 processes holding exponential times of
// mean 1, content tracking off), all at once. Throughput is every event of
// every run over the wall time, so events per second at H threads over H
// times the figure at one thread is the scaling.
//
// Two rates per row:
//   events_per_second         over the whole batch: starting the host
//                             threads, making every process and taking every
//                             run apart included;
//   steady_events_per_second  from the moment every simulation has made its
//                             processes (the host threads meet at a latch)
//                             until the last run has made its events.
// A run on threads makes 200,000 events (about 0.7 s), one on fibers
// 2,000,000, so that start-up is a few per cent of the whole batch at most.
//
// Three placements of the process threads:
//   any CPU      - the single-processor option off: the system places them;
//   own CPU      - the option on, each host thread first pinned to an allowed
//                  CPU of its own, so each simulation sits on its own processor;
//   creator CPU  - the option on with host threads unpinned: each simulation
//                  goes to the CPU that the library hands its host thread
//                  (the next allowed one in turn).
//
// The baseline, rawRings: H rings of 100 plain threads, each ring on an
// allowed CPU of its own (pinned:1) or placed by the system (pinned:0),
// passing one token around by futex (a store and a wake, then a wait on the
// thread's own word), as many hand-overs per ring as a thread run has events,
// the threads made and joined inside the batch. It is the cheapest mechanism
// that does a simulation's per-event switch, so its scaling is what the
// machine gives: pinned:1 beside the own-CPU rows, pinned:0 beside any CPU.
// `table` says whether the process's futex table is first grown to eight
// slots per thread, as the library grows it for simulations side by side
// (kernel/platform/posix/futex_table.h), or left as the kernel sizes it
// (table:0; meaningful only in a program that has not grown it yet: bench/run
// runs it in a program of its own).
//
// Last measured 2026-12-24 on a 15-CPU VM, CPUs 6-14, medians of 5
// interleaved repetitions, whole batch: threads with each simulation on its
// own CPU 0.96 / 0.92 / 0.85 of linear at 2 / 4 / 8 hosts, the raw rings
// beside them 0.97 / 0.96 / 0.85 (0.86 / 0.84 / 0.77 with the kernel's
// table), fibers 0.98 / 0.96 / 0.86; the tables are in docs/performance.md.
//
// Run pinned to a set of CPUs (taskset -c 6-14 ...): the hosts then take
// those CPUs in turn. Run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving so that the rows are measured side
// by side. SIMULATION_BENCH_QUICK=1 (CI's smoke run) cuts every run to a
// moment's work: it proves that each row runs and times nothing.

#include <simulation/drawing.h>
#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/random_generator.h>
#include <simulation/sequencing_set.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include <linux/futex.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include "bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int processesPerRun = 100;

enum Placement : int { anyCpu = 0, ownCpu = 1, creatorCpu = 2 };

using bench::quickRun;

std::uint64_t eventsPerRun(bool fibers)
{
    if (quickRun())
        return 2000;
    return fibers ? 2000000 : 200000;
}

// The `index`-th of the CPUs that the program may use (taken in turn when
// there are fewer than asked for).
int allowedCpu(int index)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) == 0)
        return index;
    const int wanted = index % CPU_COUNT(&allowed);
    int seen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(static_cast<std::size_t>(cpu), &allowed) && seen++ == wanted)
            return cpu;
    }
    return 0;
}

// The times of one host's run: made ready (every process made), started (all
// hosts ready) and done (its last event made).
struct Times {
    Clock::time_point started;
    Clock::time_point done;
};

// One batch's two rates, over all hosts.
struct Rates {
    double whole = 0;
    double steady = 0;
};

void report(benchmark::State& state, double events, double wholeSeconds, double steadySeconds, int hosts)
{
    state.counters["events_per_second"] = events / wholeSeconds;
    state.counters["steady_events_per_second"] = events / steadySeconds;
    state.counters["hosts"] = hosts;
}

// The steady window of a batch: from the first start to the last end.
double steadySeconds(const std::vector<Times>& times)
{
    Clock::time_point first = times.front().started;
    Clock::time_point last = times.front().done;
    for (const Times& t : times) {
        first = std::min(first, t.started);
        last = std::max(last, t.done);
    }
    return std::chrono::duration<double>(last - first).count();
}

// ---------------------------------------------------------------- the baseline

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t value)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void futexWake(std::atomic<std::uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Grows the process's futex table to eight slots per thread (at least 1024),
// as the library does for simulations side by side.
void growFutexTable(std::uint64_t threads)
{
    constexpr int futexHash = 78;
    constexpr int setSlots = 1;
    constexpr int getSlots = 2;
    std::uint64_t wanted = 1024;
    while (wanted < threads * 8)
        wanted *= 2;
    const int slots = prctl(futexHash, getSlots, 0, 0, 0);
    if (slots > 0 && static_cast<std::uint64_t>(slots) < wanted)
        (void)prctl(futexHash, setSlots, wanted, 0, 0);
}

// What a thread's word says: wait, take the token, or end.
constexpr std::uint32_t waiting = 0;
constexpr std::uint32_t token = 1;
constexpr std::uint32_t finish = 2;

struct alignas(64) Word {
    std::atomic<std::uint32_t> value{waiting};
};

struct Ring {
    std::vector<Word> words = std::vector<Word>(processesPerRun);
    // Written only by the thread that holds the token.
    std::uint64_t handOvers = 0;
    std::uint64_t limit = 0;
    // Members that have reached their first wait.
    std::atomic<int> arrived{0};
    Times* times = nullptr;
};

void ringMember(Ring& ring, int index)
{
    Word& own = ring.words[static_cast<std::size_t>(index)];
    Word& next = ring.words[static_cast<std::size_t>((index + 1) % processesPerRun)];
    ring.arrived.fetch_add(1, std::memory_order_release);
    for (;;) {
        std::uint32_t seen;
        while ((seen = own.value.load(std::memory_order_acquire)) == waiting)
            futexWait(own.value, waiting);
        own.value.store(waiting, std::memory_order_relaxed);
        if (seen == finish || ring.handOvers == ring.limit) {
            if (seen != finish)
                ring.times->done = Clock::now();
            next.value.store(finish, std::memory_order_release);
            futexWake(next.value);
            return;
        }
        ++ring.handOvers;
        next.value.store(token, std::memory_order_release);
        futexWake(next.value);
    }
}

void rawRings(benchmark::State& state)
{
    const auto hosts = static_cast<int>(state.range(0));
    const bool growTable = state.range(1) != 0;
    const bool pinned = state.range(2) != 0;
    const std::uint64_t limit = eventsPerRun(false);
    if (growTable)
        growFutexTable(static_cast<std::uint64_t>(hosts) * processesPerRun);
    double events = 0;
    double whole = 0;
    double steady = 0;
    for (auto _ : state) {
        std::vector<Ring> rings(static_cast<std::size_t>(hosts));
        std::vector<Times> times(static_cast<std::size_t>(hosts));
        std::latch ready(hosts);
        const Clock::time_point begin = Clock::now();
        std::vector<std::thread> threads;
        for (int h = 0; h < hosts; ++h) {
            threads.emplace_back([&, h] {
                const int cpu = allowedCpu(h);
                if (pinned)
                    bench::pinCallingThread(cpu);
                const auto slot = static_cast<std::size_t>(h);
                Ring& ring = rings[slot];
                ring.limit = limit;
                ring.times = &times[slot];
                std::vector<std::thread> members;
                for (int i = 0; i < processesPerRun; ++i) {
                    members.emplace_back([&ring, i, cpu, pinned] {
                        if (pinned)
                            bench::pinCallingThread(cpu);
                        ringMember(ring, i);
                    });
                }
                while (ring.arrived.load(std::memory_order_acquire) < processesPerRun)
                    std::this_thread::yield();
                ready.arrive_and_wait();
                times[slot].started = Clock::now();
                ring.words[0].value.store(token, std::memory_order_release);
                futexWake(ring.words[0].value);
                for (auto& member : members)
                    member.join();
            });
        }
        for (auto& thread : threads)
            thread.join();
        whole += std::chrono::duration<double>(Clock::now() - begin).count();
        steady += steadySeconds(times);
        for (const Ring& ring : rings)
            events += static_cast<double>(ring.handOvers);
    }
    report(state, events, whole, steady, hosts);
}

// Registered before the library's rows, which grow the table: run alone,
// without interleaving, the kernel-sized rows come first.
BENCHMARK(rawRings)
    ->ArgNames({"hosts", "table", "pinned"})
    ->ArgsProduct({{1, 2, 4, 8}, {0}, {1}})
    ->ArgsProduct({{1, 2, 4, 8}, {1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the library

struct Run {
    sim::Simulation* block = nullptr;
    std::uint64_t events = 0;
    std::uint64_t limit = 0;
    Times* times = nullptr;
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
        run_.times->done = Clock::now();
        // Enough: the main block, parked at the end of time, takes the run apart.
        run_.block->reactivateNow();
    }

private:
    Run& run_;
};

std::uint64_t oneRun(unsigned seed, std::uint64_t limit, std::latch& ready, Times& times)
{
    Run run;
    run.limit = limit;
    run.times = &times;
    sim::runSimulation([&](sim::Simulation& block) {
        run.block = &block;
        sim::seedRandom(seed);
        sim::SQS->setContentTracking(false);
        std::vector<std::unique_ptr<Holder>> holders;
        for (int i = 0; i < processesPerRun; ++i) {
            holders.push_back(std::make_unique<Holder>(run));
            holders.back()->activateAt(sim::exponential(1.0));
        }
        // Every simulation has made its processes before any event is made.
        ready.arrive_and_wait();
        times.started = Clock::now();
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
    const std::uint64_t limit = eventsPerRun(fibers);
    bench::useSingleProcessor(placement != anyCpu);
    sim::ProcessThread::setContextBackend(fibers ? sim::ContextBackend::fiber : sim::ContextBackend::thread);
    double events = 0;
    double whole = 0;
    double steady = 0;
    for (auto _ : state) {
        std::vector<std::uint64_t> counts(static_cast<std::size_t>(hosts));
        std::vector<Times> times(static_cast<std::size_t>(hosts));
        std::latch ready(hosts);
        const Clock::time_point begin = Clock::now();
        std::vector<std::thread> threads;
        for (int h = 0; h < hosts; ++h) {
            threads.emplace_back([&, h] {
                if (placement == ownCpu)
                    bench::pinCallingThread(allowedCpu(h));
                const auto slot = static_cast<std::size_t>(h);
                counts[slot] = oneRun(100u + static_cast<unsigned>(h), limit, ready, times[slot]);
            });
        }
        for (auto& thread : threads)
            thread.join();
        whole += std::chrono::duration<double>(Clock::now() - begin).count();
        steady += steadySeconds(times);
        for (std::uint64_t count : counts)
            events += static_cast<double>(count);
    }
    bench::useSingleProcessor(true);
    sim::ProcessThread::setContextBackend(sim::ContextBackend::thread);
    report(state, events, whole, steady, hosts);
}

BENCHMARK(replications)
    ->ArgNames({"hosts", "placement", "fiber"})
    ->ArgsProduct({{1, 2, 4, 8}, {anyCpu, ownCpu, creatorCpu}, {0}})
    ->ArgsProduct({{1, 2, 4, 8}, {anyCpu, ownCpu}, {1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
