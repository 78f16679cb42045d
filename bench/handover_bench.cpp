// The hand-over: two processes passing the processor back and forth, each
// holding 1 in turn, beside two plain threads ping-ponging through a
// semaphore, a bare futex and a mutex with condition variables.
//
// One iteration is one round trip, two events and two hand-overs. The
// counter ns_per_event is the figure to compare; the argument `pinned` puts
// every thread of the benchmark on one CPU (the kernel's own option for its
// process threads, pthread affinity for the plain ones).

#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <thread>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "bench_support.h"

namespace {

void kernelHandover(benchmark::State& state)
{
    bench::useSingleProcessor(state.range(0) != 0);
    bench::measureHandovers(state);
}

// Two plain threads; `Channel` is how one wakes the other and then waits.
template <class Channel>
void rawPingPong(benchmark::State& state)
{
    const bool pinned = state.range(0) != 0;
    const int cpu = bench::currentCpu();
    Channel toFirst;
    Channel toSecond;
    std::atomic<bool> stop{false};
    std::uint64_t events = 0;

    std::thread second([&] {
        if (pinned)
            bench::pinCallingThread(cpu);
        for (;;) {
            toSecond.wait();
            if (stop.load(std::memory_order_relaxed))
                return;
            ++events;
            toFirst.post();
        }
    });
    std::thread first([&] {
        if (pinned)
            bench::pinCallingThread(cpu);
        for (auto _ : state) {
            ++events;
            toSecond.post();
            toFirst.wait();
        }
        stop = true;
        toSecond.post();
    });
    first.join();
    second.join();
    bench::reportEvents(state, events);
}

class SemaphoreChannel {
public:
    void post() { semaphore_.release(); }
    void wait() { semaphore_.acquire(); }

private:
    std::binary_semaphore semaphore_{0};
};

#if defined(__linux__)
// A bare futex: the cheapest park and wake the system offers, with no spinning
// (the library's semaphore spins and yields before it parks).
class FutexChannel {
public:
    void post()
    {
        ready_.store(1, std::memory_order_release);
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&ready_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
    void wait()
    {
        while (ready_.exchange(0, std::memory_order_acquire) == 0)
            syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&ready_), FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
    }

private:
    std::atomic<std::uint32_t> ready_{0};
};
#endif

class ConditionChannel {
public:
    void post()
    {
        {
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        condition_.notify_one();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [&] { return ready_; });
        ready_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool ready_ = false;
};

} // namespace

BENCHMARK(kernelHandover)->ArgName("pinned")->Arg(0)->Arg(1)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(rawPingPong<SemaphoreChannel>)->Name("rawSemaphore")->ArgName("pinned")->Arg(0)->Arg(1)->UseRealTime()->MeasureProcessCPUTime();
#if defined(__linux__)
BENCHMARK(rawPingPong<FutexChannel>)->Name("rawFutex")->ArgName("pinned")->Arg(0)->Arg(1)->UseRealTime()->MeasureProcessCPUTime();
#endif
BENCHMARK(rawPingPong<ConditionChannel>)->Name("rawCondition")->ArgName("pinned")->Arg(0)->Arg(1)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK_MAIN();
