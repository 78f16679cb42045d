// What the trace's hooks cost: the same models in a program built against
// the library with the hooks compiled out (bench_trace_compiled_out) and
// against the library as shipped with the trace off, on, delivering to a sink
// that keeps nothing, and on, writing CSV to a stream that discards it.
//
//   holdModel   N processes on fibers, each holding an exponential time of
//               mean 1 again and again: a hold and a hand-over per event,
//               the hooks' densest use;
//   resource    N customers on fibers taking one of two units of a
//               resource, holding, giving it back, in a loop: grants, waits
//               and the activations of releases.
//
// One iteration is one event (one hold of one process); ns per event is read
// beside the compiled-out program's in interleaved rounds (bench/run).

#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/trace.h>
#include <simulation/trace_writer.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>

#include "bench_support.h"

namespace {

// Where a row's trace goes: nowhere (off), a sink that keeps nothing, or CSV
// into a buffer that discards what it is given.
enum class Trace { off = 0, nullSink = 1, csv = 2 };

struct NullSink final : sim::TraceSink {
    void record(const sim::TraceRecord& r) override { benchmark::DoNotOptimize(&r); }
};

class Discarding final : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

struct Model {
    benchmark::State& state;
    bench::Durations durations;
    sim::Simulation* block = nullptr;
    sim::Resource* resource = nullptr;
    std::uint64_t events = 0;
};

class Holder final : public sim::Process {
public:
    explicit Holder(Model& model)
        : model_(model)
    {
    }
    ~Holder() override { endThread(); }
    void actions() override
    {
        while (model_.state.KeepRunning()) {
            ++model_.events;
            if (model_.resource != nullptr) {
                model_.resource->acquire(1);
                hold(model_.durations.next());
                model_.resource->release(1);
            } else {
                hold(model_.durations.next());
            }
        }
        model_.block->reactivateNow();
    }

private:
    Model& model_;
};

void run(benchmark::State& state, bool withResource)
{
    const auto n = static_cast<int>(bench::sizeOf(state.range(0)));
    const auto trace = static_cast<Trace>(state.range(1));
    Model model{state, bench::Durations{}};
    NullSink nullSink;
    Discarding discarding;
    std::ostream discarded(&discarding);
    sim::TraceWriter writer(discarded);
    sim::Settings settings;
    settings.backend = sim::ContextBackend::fiber;
    settings.contentTracking = false;
    sim::runSimulation(settings, [&](sim::Simulation& block) {
        model.block = &block;
        sim::Resource resource(2, "resource");
        if (withResource)
            model.resource = &resource;
        std::vector<std::unique_ptr<Holder>> holders;
        for (int i = 0; i < n; ++i) {
            holders.push_back(std::make_unique<Holder>(model));
            holders.back()->activateAt(model.durations.next());
        }
        if (trace == Trace::nullSink)
            sim::setTrace(block, &nullSink);
        else if (trace == Trace::csv)
            sim::setTrace(block, &writer);
        block.hold(1e300);
        sim::setTrace(block, nullptr);
        holders.clear();
    });
    writer.close();
    bench::reportEvents(state, model.events);
}

void holdModel(benchmark::State& state)
{
    run(state, false);
}

void resource(benchmark::State& state)
{
    run(state, true);
}

// The compiled-out program has the trace-off rows only.
void arguments(benchmark::internal::Benchmark* b, std::initializer_list<int> sizes)
{
    b->ArgNames({"n", "trace"});
#if defined(BENCH_TRACE_COMPILED_OUT)
    const int traces = 1;
#else
    const int traces = 3;
#endif
    for (int n : sizes)
        for (int trace = 0; trace < traces; ++trace)
            b->Args({n, trace});
    b->UseRealTime();
}

} // namespace

BENCHMARK(holdModel)->Apply([](benchmark::internal::Benchmark* b) { arguments(b, {10, 1000}); });
// Each release wakes every waiter: a long queue would time the wake-ups.
BENCHMARK(resource)->Apply([](benchmark::internal::Benchmark* b) { arguments(b, {10}); });

BENCHMARK_MAIN();
