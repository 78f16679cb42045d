// The shortest model: a process written as a lambda, started and owned by
// the simulation, which ticks every 2 units of simulated time for 10.

#include <simulation/simulation.h>

#include <cstdio>

int main()
{
    return sim::runSimulation([](sim::Simulation& block) {
        block.start([](sim::Process& clock) {
            for (;;) {
                std::printf("tick at %f\n", sim::time());
                clock.hold(2.0); // let 2 units of simulated time pass
            }
        });
        block.hold(10); // the run lasts 10 units
    });
}
