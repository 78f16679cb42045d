// Where the stacks of many fibers lie, and what that costs per event: the
// floor's hold model (a direct Boost.Context switch and a binary heap of
// (time, sequence), floor_models.h) over N stacks of 64 KiB laid
// out in the ways a stack pool might lay them out:
//
//   layout 0  heap: each stack from malloc (64 KiB + the allocator's
//             header apart, so the tops step by 16 bytes through a page);
//   layout 1  one mapping per stack with a guard page below it, the top of
//             every stack on a page boundary (the library's layout before
//             its slabs);
//   layout 2  the library's slabs: a 256 KiB guard region below each stack,
//             the top of each offset by a varying multiple of 64 bytes
//             (its colour);
//   layout 3  the same slabs with every top on a page boundary (no colour);
//   layout 4  one region of transparent huge pages holding the stacks side
//             by side, coloured, without guards;
//   layout 5  slabs as in layout 2 with a 64 KiB guard region;
//   layout 6  slabs as in layout 2 with a guard of one page.
//
// Guards split mappings, and the system allows vm.max_map_count of them: as
// in the library, stacks beyond the first 28 000 get no guard (layouts 1-3).
// Counters: ns_per_event, and resident_bytes_per_stack once every context
// has run (what the layout costs in memory). Measure on one CPU.

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "floor_models.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fc = boost::context::detail;

constexpr std::size_t stackBytes = 64 * 1024;
constexpr std::size_t page = 4096;
constexpr std::size_t guardedLimit = 28000;

bool quickRun()
{
    const char* quick = std::getenv("SIMULATION_BENCH_QUICK");
    return quick != nullptr && *quick != '\0' && *quick != '0';
}

// The colour of stack i: a multiple of 64 bytes below the top, up to 47.
std::size_t colourOf(std::size_t i)
{
    return (i * 29) % 48 * 64;
}

// N stacks laid out one way; tops[i] is where stack i begins (grows down).
class Stacks {
public:
    Stacks(int layout, std::size_t n)
    {
        tops.reserve(n);
        switch (layout) {
        case 0:
            for (std::size_t i = 0; i < n; ++i) {
                char* block = static_cast<char*>(std::malloc(stackBytes));
                blocks_.push_back(block);
                tops.push_back(block + stackBytes);
            }
            break;
        case 1:
            for (std::size_t i = 0; i < n; ++i) {
                const bool guarded = i < guardedLimit;
                const std::size_t bytes = stackBytes + (guarded ? page : 0);
                char* block = map(bytes, PROT_READ | PROT_WRITE);
                if (guarded)
                    mprotect(block, page, PROT_NONE);
                mappings_.push_back({block, bytes});
                tops.push_back(block + bytes);
            }
            break;
        case 2:
        case 3:
        case 5:
        case 6: {
            const std::size_t guard = layout == 5 ? 64 * 1024 : layout == 6 ? page : 256 * 1024;
            const std::size_t slot = guard + stackBytes + page;
            char* slab = map(slot * n, PROT_NONE);
            mappings_.push_back({slab, slot * n});
            madvise(slab, slot * n, MADV_NOHUGEPAGE);
            for (std::size_t i = 0; i < n; ++i) {
                char* bottom = slab + i * slot;
                char* end = bottom + slot;
                const std::size_t colour = layout == 3 ? 0 : colourOf(i);
                const std::size_t pages = (stackBytes + colour + page - 1) / page * page;
                char* from = i < guardedLimit ? end - pages : bottom;
                mprotect(from, static_cast<std::size_t>(end - from), PROT_READ | PROT_WRITE);
                tops.push_back(end - colour);
            }
            break;
        }
        case 4: {
            constexpr std::size_t huge = 2 * 1024 * 1024;
            const std::size_t bytes = (n * stackBytes + huge - 1) / huge * huge + huge;
            char* region = map(bytes, PROT_READ | PROT_WRITE);
            mappings_.push_back({region, bytes});
            char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(region) + huge - 1) / huge * huge);
            madvise(aligned, bytes - huge, MADV_HUGEPAGE);
            for (std::size_t i = 0; i < n; ++i)
                tops.push_back(aligned + (i + 1) * stackBytes - colourOf(i));
            break;
        }
        default:
            break;
        }
    }
    ~Stacks()
    {
        for (char* block : blocks_)
            std::free(block);
        for (const Mapping& mapping : mappings_)
            munmap(mapping.base, mapping.bytes);
    }
    Stacks(const Stacks&) = delete;
    Stacks& operator=(const Stacks&) = delete;

    std::vector<char*> tops;

private:
    struct Mapping {
        char* base;
        std::size_t bytes;
    };
    static char* map(std::size_t bytes, int protection)
    {
        void* block = mmap(nullptr, bytes, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED)
            std::abort();
        return static_cast<char*>(block);
    }
    std::vector<char*> blocks_;
    std::vector<Mapping> mappings_;
};

void stackLayout(benchmark::State& state)
{
    const int layout = static_cast<int>(state.range(0));
    const auto n = static_cast<std::size_t>(quickRun() ? 100 : state.range(1));
    std::uint64_t events = 0;
    double residentPerStack = 0;
    for (auto _ : state) {
        const bench::Memory before = bench::processMemory();
        Stacks stacks(layout, n);
        const std::uint64_t target = quickRun() ? 1000 : (n >= 100000 ? 20 * n : 100 * n);
        Clock::time_point start;
        Clock::time_point end;
        bench::Memory afterWarmUp;
        events += bench::floor::floorHoldOn(
            stacks.tops, stackBytes - page, target,
            [&] {
                afterWarmUp = bench::processMemory();
                start = Clock::now();
            },
            [&] { end = Clock::now(); }, state.range(2) != 0);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        residentPerStack = static_cast<double>(afterWarmUp.resident - before.resident) / static_cast<double>(n);
    }
    state.counters["resident_bytes_per_stack"] = residentPerStack;
    bench::reportEvents(state, events);
}

} // namespace

BENCHMARK(stackLayout)
    ->ArgNames({"layout", "n", "prefetch"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {1000, 10000, 100000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1);

BENCHMARK_MAIN();
