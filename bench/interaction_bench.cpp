// Two processes passing the processor back and forth through a wait and a
// wake-up, one round (there and back) per iteration: through passivate and
// activate (the kernel's own, the baseline), through an event's wait and
// trigger, and through a counted resource's acquire and release, each with
// and without a time limit on the wait. The ratios to the baseline are what
// the waiting objects add to the two hand-overs of a round.
//
// Then queues of N waiters, at two sizes ten times apart: one release to N
// waiters that wait with a limit, and N requests queueing on a priority
// resource. The work per waiter is constant when the whole for 10x N is
// about 10x; bench/run prints that ratio. Run these with fibers
// (SIMULATION_CONTEXT=fiber, as bench/run does), where a hand-over costs
// little beside what the queue itself costs.
//
// Last, the change path of a level and a resource served at once (a put and
// a get, an acquire and a release, with no hand-over), with nobody watching
// their quantities and with a time series watching each: what a recorder
// costs when attached, and, compared with a build from before the watched
// quantities, what it costs when not.

#include <simulation/event.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/process.h>
#include <simulation/process_thread.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/level.h>
#include <simulation/time_series.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "bench_support.h"

namespace {

// A process whose body is a function; `partner` is the other player.
class Player : public sim::Process {
public:
    explicit Player(std::function<void(Player&)> body)
        : body_(std::move(body))
    {
    }
    ~Player() override { endThread(); }
    void actions() override { body_(*this); }
    Player* partner = nullptr;

private:
    std::function<void(Player&)> body_;
};

enum class Way { passivateActivate, event, eventWithLimit, resource, resourceWithLimit };

constexpr double longLimit = 1e12; // never reached: every wait is ended by a wake-up

void roundTrips(benchmark::State& state, Way way)
{
    bench::useSingleProcessor(true);
    std::uint64_t rounds = 0;
    sim::runSimulation([&](sim::Simulation& block) {
        sim::SQS->setContentTracking(false);
        sim::Event events[2];
        sim::Resource units[2] = {sim::Resource(0), sim::Resource(0)};
        // Player `me` wakes its partner, or waits to be woken.
        auto wake = [&](Player& self, int me) {
            int other = 1 - me;
            switch (way) {
            case Way::passivateActivate:
                self.partner->activateAt(sim::time());
                break;
            case Way::event:
            case Way::eventWithLimit:
                events[other].trigger();
                break;
            case Way::resource:
            case Way::resourceWithLimit:
                units[other].release(1);
                break;
            }
        };
        auto wait = [&](Player& self, int me) {
            switch (way) {
            case Way::passivateActivate:
                self.passivate();
                break;
            case Way::event:
            case Way::eventWithLimit:
                events[me].wait(way == Way::event ? sim::forever : longLimit);
                events[me].reset();
                break;
            case Way::resource:
                units[me].acquire(1);
                break;
            case Way::resourceWithLimit:
                units[me].acquire(1, longLimit);
                break;
            }
        };
        auto turn = [&](Player& self, int me) {
            wake(self, me);
            wait(self, me);
        };
        Player a([&](Player& self) {
            while (state.KeepRunning()) {
                ++rounds;
                turn(self, 0);
            }
            block.reactivateNow();
        });
        Player b([&](Player& self) {
            wait(self, 1);
            for (;;)
                turn(self, 1);
        });
        a.partner = &b;
        b.partner = &a;
        // B runs first and waits, so A's first wake-up finds it waiting.
        b.activateAt(0);
        a.activateAt(0);
        block.hold(1e300);
    });
    bench::reportEvents(state, rounds);
}

void passivateActivate(benchmark::State& state) { roundTrips(state, Way::passivateActivate); }
void eventWait(benchmark::State& state) { roundTrips(state, Way::event); }
void eventWaitWithLimit(benchmark::State& state) { roundTrips(state, Way::eventWithLimit); }
void resourceAcquire(benchmark::State& state) { roundTrips(state, Way::resource); }
void resourceAcquireWithLimit(benchmark::State& state) { roundTrips(state, Way::resourceWithLimit); }

// SIMULATION_BENCH_QUICK=1 (CI's smoke run) cuts the queues to a moment's
// work (bench::quickRun).
using bench::quickRun;

enum class Queue { releaseToWaitersWithLimits, priorityRequests, plainWakeUps };

// N processes queue; the clock runs over what the row is about: for the
// release, from the one release of N units until every waiter has taken its
// unit and passivated; for the priority resource, while the N requests (all
// of one priority, so that each goes to the end) join the queue of a
// resource that the main block holds. The baseline is the hand-overs that
// both rows make: N passive processes activated one behind the other at the
// present time, each running once and passivating, with no queue. The processes are made and
// started before the clock starts and destroyed after it stops.
void queueOfWaiters(benchmark::State& state, Queue queue)
{
    const auto n = bench::sizeOf(state.range(0));
    // N processes exist at once.
    sim::ProcessThread::setStackSize(64 * 1024);
    double totalSeconds = 0;
    std::uint64_t waiters = 0;
    for (auto _ : state) {
        double seconds = 0;
        sim::runSimulation([&](sim::Simulation& block) {
            sim::SQS->setContentTracking(false);
            sim::Resource resource(0);
            resource.setQueueContentTracking(false);
            sim::PriorityResource priority(1);
            priority.acquire(1);
            std::vector<std::unique_ptr<Player>> players;
            players.reserve(static_cast<std::size_t>(n));
            for (std::int64_t i = 0; i < n; ++i)
                players.push_back(std::make_unique<Player>([&](Player& self) {
                    self.passivate();
                    if (queue == Queue::releaseToWaitersWithLimits)
                        resource.acquire(1, longLimit);
                    else if (queue == Queue::priorityRequests)
                        priority.acquire(1, sim::Priority{0});
                    else
                        self.passivate();
                    // Its body ends only after the clock stops.
                    self.passivate();
                }));
            for (auto& player : players)
                player->activateAt(0);
            // Each runs for the first time and passivates.
            block.hold(1);
            for (auto& player : players)
                player->activateAt(1);
            auto start = std::chrono::steady_clock::now();
            if (queue == Queue::priorityRequests) {
                // Each asks, finds the unit taken and queues.
                block.hold(1);
            } else {
                // Each finds no unit and queues (or, in the baseline, only
                // passivates); then one release wakes them all (or the main
                // block activates each, one behind the other).
                block.hold(1);
                start = std::chrono::steady_clock::now();
                if (queue == Queue::releaseToWaitersWithLimits) {
                    resource.release(static_cast<int>(n));
                } else {
                    sim::Process* place = &block;
                    for (auto& player : players) {
                        player->activateAfter(place);
                        place = player.get();
                    }
                }
                block.hold(1);
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            bool allServed = true;
            if (queue == Queue::priorityRequests)
                allServed = priority.statistics().queueLength().value() == static_cast<double>(n);
            else if (queue == Queue::releaseToWaitersWithLimits)
                allServed = resource.available() == 0 && resource.waiting().empty();
            else
                allServed = std::all_of(players.begin(), players.end(), [](const auto& p) { return p->idle(); });
            if (!allServed)
                state.SkipWithError("the queue did not come out as expected");
            players.clear();
        });
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
        waiters += static_cast<std::uint64_t>(n);
    }
    sim::ProcessThread::setStackSize(0);
    state.counters["ns_per_waiter"] = waiters == 0 ? 0.0 : totalSeconds * 1e9 / static_cast<double>(waiters);
}

void releaseToWaitersWithLimits(benchmark::State& state) { queueOfWaiters(state, Queue::releaseToWaitersWithLimits); }
void priorityRequestsQueueing(benchmark::State& state) { queueOfWaiters(state, Queue::priorityRequests); }
void plainWakeUps(benchmark::State& state) { queueOfWaiters(state, Queue::plainWakeUps); }

// The main block alone puts and gets 1 (or acquires and releases 1 unit),
// each served at once, so every call is the change path and nothing else:
// four changes per round (the amount twice, the units in use twice). With
// `watched` a time series follows each changing quantity; the time never
// moves, so thinned to the last point at each time it keeps one point and
// the memory stays flat however many rounds run.
void changePath(benchmark::State& state)
{
    const bool watched = state.range(0) != 0;
    std::uint64_t changes = 0;
    sim::runSimulation([&](sim::Simulation&) {
        sim::Level level;
        sim::Resource units(1);
        sim::TimeSeries amount("amount", {.lastAtEachTime = true});
        sim::TimeSeries inUse("in use", {.lastAtEachTime = true});
        if (watched) {
            amount.attach(level.watchContents());
            inUse.attach(units.watchUnitsInUse());
        }
        for (auto _ : state) {
            level.put(1);
            level.get(1);
            units.acquire(1);
            units.release(1);
            changes += 4;
        }
        if (level.amount() != 0 || units.available() != 1 || (watched && amount.points().size() != 1))
            state.SkipWithError("the change path did not come out as expected");
    });
    bench::reportEvents(state, changes);
}

BENCHMARK(passivateActivate)->UseRealTime();
BENCHMARK(eventWait)->UseRealTime();
BENCHMARK(eventWaitWithLimit)->UseRealTime();
BENCHMARK(resourceAcquire)->UseRealTime();
BENCHMARK(resourceAcquireWithLimit)->UseRealTime();

BENCHMARK(releaseToWaitersWithLimits)->ArgName("waiters")->Arg(2000)->Arg(20000)->UseManualTime()->Iterations(1);
BENCHMARK(priorityRequestsQueueing)->ArgName("waiters")->Arg(2000)->Arg(20000)->UseManualTime()->Iterations(1);
BENCHMARK(plainWakeUps)->ArgName("waiters")->Arg(2000)->Arg(20000)->UseManualTime()->Iterations(1);
BENCHMARK(changePath)->ArgName("watched")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
