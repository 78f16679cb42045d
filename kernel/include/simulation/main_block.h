#pragma once

#include <simulation/process.h>

#include <functional>

namespace sim {

// The main block: the process whose body is the application's main program.
// Creating it creates the sequencing set and schedules the block at time 0.
// There is one main block at a time.
class Simulation final : public Process {
public:
    using MainProgram = std::function<void(Simulation&)>;

    // A nonzero flag starts the main program at once on the block's thread.
    explicit Simulation(int flag, MainProgram mainProgram = {});
    // Destroys the sequencing set (leaving any notices in it in no list), then
    // the process.
    ~Simulation() override;

    void actions() override;

private:
    // The end of the main program is the end of the run: nobody else is resumed.
    bool handsOnAtEndOfBody() const override { return false; }

    MainProgram mainProgram_;
};

// The program entry: runs the main program as the body of a main block,
// waits until it has ended, destroys the block and answers 0. Processes that
// are still scheduled when the main program returns never run again.
int runSimulation(Simulation::MainProgram mainProgram);

} // namespace sim
