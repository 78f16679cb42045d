// The smallest model: a main block and two processes that take turns.
//
// Each Clock prints a line, then holds (lets simulated time pass) for its own
// period. The main block creates both, activates them and holds for 10 time
// units; when it is current again the run is over.

#include <simulation/simulation.h>

#include <cstdio>
#include <string>

namespace {

class Clock : public sim::Process {
public:
    Clock(std::string label, double period)
        : label_(std::move(label))
        , period_(period)
    {
    }

    // The body runs on the process's own thread, one process at a time.
    void actions() override
    {
        for (;;) {
            std::printf("%6.2f  %s ticks\n", sim::time(), label_.c_str());
            hold(period_);
        }
    }

private:
    std::string label_;
    double period_;
};

void mainProgram(sim::Simulation& block)
{
    Clock fast("fast", 2.0);
    Clock slow("slow", 3.0);
    // Both start at time 0, in the order activated, after the main block.
    fast.activateAt(0);
    slow.activateAt(0);

    block.hold(10);
    std::printf("%6.2f  main block: end of the run\n", sim::time());
    // Leaving this scope destroys both clocks; their threads are stopped
    // where they wait, inside hold.
}

} // namespace

int main()
{
    return sim::runSimulation(mainProgram);
}
