// The hold model as a plain program, for profilers that count what one event
// costs (callgrind, cachegrind, perf stat):
//
//     hold_profile MODE N EVENTS
//
//   fiber, thread  N processes activated at time 0, each holding an
//                  exponential time of mean 1 again and again, tracking off,
//                  on that backend, until EVENTS holds have been made after
//                  every process has started (kernel_hold_model.h);
//   set            the sequencing set alone: the main block, first at time 0,
//                  moves the notice that follows its own to that notice's
//                  time plus a draw, EVENTS times, among N processes that
//                  never run (no switch);
//   mm1            an M/M/1 queue at load 0.9 on fibers, a process per
//                  customer (made on arrival, served by a Resource of one
//                  unit, destroyed once it has left), until EVENTS customers
//                  have been served; the figures are per customer;
//   floor, heap    the baselines of floor_models.h.
//
// Run it twice with two event counts and divide the difference of the counts
// by the difference of the events: what the start and the end cost falls out.

#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "floor_models.h"
#include "kernel_hold_model.h"

namespace {

struct Run {
    bench::Durations draws;
    std::uint64_t events = 0;
    std::uint64_t target = 0;
};

// A process that is scheduled but never runs.
class Idle : public sim::Process {
public:
    Idle()
        : Process(false)
    {
    }
    void actions() override {}
};

int setAlone(int n, Run& run)
{
    return sim::runSimulation([&](sim::Simulation& block) {
        sim::SQS->setContentTracking(false);
        std::vector<std::unique_ptr<Idle>> idle;
        for (int i = 0; i < n; ++i) {
            idle.push_back(std::make_unique<Idle>());
            idle.back()->activateAt(run.draws.next());
        }
        for (run.events = 0; run.events < run.target; ++run.events) {
            sim::Process* next = block.nextEv();
            next->reactivateAt(next->evtime() + run.draws.next());
        }
        idle.clear();
    });
}

struct Queue {
    sim::Resource server{1};
    bench::Durations draws;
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
        hold(queue_.draws.next() * 0.9);
        queue_.server.release(1);
        ++queue_.served;
    }

private:
    Queue& queue_;
};

int mm1(Run& run)
{
    sim::ProcessThread::setContextBackend(sim::ContextBackend::fiber);
    Queue queue;
    int status = sim::runSimulation([&](sim::Simulation& block) {
        sim::SQS->setContentTracking(false);
        std::vector<std::unique_ptr<Customer>> present;
        for (std::uint64_t i = 0; i < run.target; ++i) {
            block.hold(queue.draws.next());
            present.push_back(std::make_unique<Customer>(queue));
            present.back()->activateNow();
            if (present.size() >= 256)
                std::erase_if(present, [](const std::unique_ptr<Customer>& c) { return c->isTerminated(); });
        }
        while (queue.served < run.target)
            block.hold(1);
        present.clear();
    });
    run.events = queue.served;
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: hold_profile fiber|thread|set|mm1|floor|heap N EVENTS\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int n = std::atoi(argv[2]);
    Run run;
    run.target = std::strtoull(argv[3], nullptr, 10);
    auto nothing = [] {};
    int status = 0;
    if (mode == "fiber" || mode == "thread") {
        sim::ProcessThread::setContextBackend(mode == "fiber" ? sim::ContextBackend::fiber : sim::ContextBackend::thread);
        const bench::KernelHoldRun held = bench::runKernelHoldModel(n, run.target);
        run.events = held.events;
        status = held.status;
    } else if (mode == "set") {
        status = setAlone(n, run);
    } else if (mode == "mm1") {
        status = mm1(run);
    } else if (mode == "floor") {
        run.events = bench::floor::floorHold(static_cast<std::size_t>(n), run.target, nothing, nothing);
    } else if (mode == "heap") {
        run.events = bench::floor::heapAlone(static_cast<std::size_t>(n), run.target, nothing, nothing);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    std::printf("%s: %llu events\n", mode.c_str(), static_cast<unsigned long long>(run.events));
    return status;
}
