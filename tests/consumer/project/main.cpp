// Runs a main block whose body checks the time and the sequencing set through
// the installed headers, and answers through its exit status.
#include <simulation/simulation.h>

#include <cstdio>

int main()
{
    bool sound = false;
    int status = sim::runSimulation([&](sim::Simulation& block) {
        block.hold(2.5);
        sound = sim::time() == 2.5 && sim::SQS->getName() == "SQS";
    });
    std::printf("consumer: %s\n", sound ? "ok" : "wrong");
    return status == 0 && sound ? 0 : 1;
}
