#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>

#include "fatal_error.h"

namespace sim {

Simulation::Simulation(int flag, MainProgram mainProgram)
    : Process(true)
    , mainProgram_(std::move(mainProgram))
{
    setName("Simulation");
    SQS = new Head;
    SQS->setName("SQS");
    SQS->setContentTracking(sequencingSetTracking());
    // The block's own notice at time 0, first in the empty set: the block is
    // the current process from now on, and the activation hands nothing over.
    activate(false, direct, 0, nullptr, false);
    if (flag != 0)
        resume();
}

Simulation::~Simulation()
{
    delete SQS;
    SQS = nullptr;
}

void Simulation::actions()
{
    if (mainProgram_)
        mainProgram_(*this);
}

int runSimulation(Simulation::MainProgram mainProgram)
{
    Simulation block(1, std::move(mainProgram));
    if (!block.hasThread())
        detail::fatalError("the system refused to create the main block's thread");
    block.waitForEnd();
    return 0;
}

} // namespace sim
