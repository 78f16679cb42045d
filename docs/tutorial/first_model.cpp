// A first model: one process that ticks every 2 units of simulated time,
// and a main block that lets the run last 5 units.

#include <simulation/simulation.h>

#include <cstdio>

class Clock : public sim::Process {
public:
    void actions() override
    {
        for (;;) {
            std::printf("tick at %4.1f\n", sim::time());
            hold(2.0); // let 2 units of simulated time pass
        }
    }
};

int main()
{
    return sim::runSimulation([](sim::Simulation& block) {
        Clock clock;
        clock.activateAt(0); // due at time 0, after the main block
        block.hold(5); // the run lasts 5 units
        std::printf("end at %4.1f\n", sim::time());
    });
}
