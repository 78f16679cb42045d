// Two processes passing the processor back and forth through a wait and a
// wake-up, one round (there and back) per iteration: through passivate and
// activate (the kernel's own, the baseline), through an event's wait and
// trigger, and through a counted resource's acquire and release, each with
// and without a time limit on the wait. The ratios to the baseline are what
// the waiting objects add to the two hand-overs of a round.

#include <simulation/event.h>
#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include <cstdint>
#include <functional>
#include <memory>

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

BENCHMARK(passivateActivate)->UseRealTime();
BENCHMARK(eventWait)->UseRealTime();
BENCHMARK(eventWaitWithLimit)->UseRealTime();
BENCHMARK(resourceAcquire)->UseRealTime();
BENCHMARK(resourceAcquireWithLimit)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
