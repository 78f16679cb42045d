#pragma once

// Helpers shared by the benchmarks: CPU pinning of plain threads, resident
// memory, the exponential draws of the hold model, the per-event counter and
// the hand-over's partner process.

#include <benchmark/benchmark.h>
#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/process_thread.h>
#include <simulation/sequencing_set.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "draws.h"

namespace bench {

// SIMULATION_BENCH_QUICK=1 (CI's smoke run): each benchmark runs for a moment,
// its sizes cut down, only to prove that it runs.
inline bool quickRun()
{
    const char* quick = std::getenv("SIMULATION_BENCH_QUICK");
    return quick != nullptr && *quick != '\0' && *quick != '0';
}

// A row's size as registered, or at most `quick` in a quick run.
inline std::int64_t sizeOf(std::int64_t registered, std::int64_t quick = 100)
{
    return quickRun() ? std::min(registered, quick) : registered;
}

// The CPU that the calling thread runs on now; plain threads of a pinned
// baseline all go there, as the kernel's process threads do.
inline int currentCpu()
{
    int cpu = sched_getcpu();
    return cpu < 0 ? 0 : cpu;
}

inline void pinCallingThread(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<std::size_t>(cpu), &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Whether the kernel puts the process threads that it creates from now on
// on one CPU (its own option, on by default).
inline void useSingleProcessor(bool on)
{
    sim::ProcessThread::setSingleProcessor(on);
}

// Resident and virtual memory of the whole process, in bytes.
struct Memory {
    std::int64_t resident = 0;
    std::int64_t virtualSize = 0;
};

inline Memory processMemory()
{
    Memory memory;
    long pages = 0;
    long residentPages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &residentPages) != 2)
            pages = residentPages = 0;
        std::fclose(statm);
    }
    const std::int64_t pageSize = sysconf(_SC_PAGESIZE);
    memory.resident = residentPages * pageSize;
    memory.virtualSize = pages * pageSize;
    return memory;
}

// Exponential durations of mean 1 from a fixed seed.
// Reports nanoseconds per event, over the benchmark's own (real) time.
inline void reportEvents(benchmark::State& state, std::uint64_t events)
{
    state.counters["ns_per_event"] =
        benchmark::Counter(static_cast<double>(events) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["events"] = static_cast<double>(events);
}

// One side of the hand-over benchmarks: counts an event and holds 1, for
// ever, so that two of them hand the processor to each other at every event.
class Partner : public sim::Process {
public:
    explicit Partner(std::uint64_t& events)
        : events_(events)
    {
    }
    void actions() override
    {
        for (;;) {
            ++events_;
            hold(1);
        }
    }

private:
    std::uint64_t& events_;
};

// The hand-over benchmarks' measurement: the main block and a Partner hold 1
// in turn, one hand-over per event, with the options the caller has set.
inline void measureHandovers(benchmark::State& state)
{
    std::uint64_t events = 0;
    sim::runSimulation([&](sim::Simulation& block) {
        sim::SQS->setContentTracking(false);
        Partner partner(events);
        partner.activateAt(0.5);
        for (auto _ : state) {
            ++events;
            block.hold(1);
        }
    });
    reportEvents(state, events);
}

} // namespace bench
