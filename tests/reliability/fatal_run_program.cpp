// Runs that cannot go on. The one argument names the run; each prints a line
// on standard output first, so that the check can see that the output written
// before the end is kept. Every fatal run must end with status 70 and the
// library's message on standard error, never hang and never exit 0.

#include <simulation/main_block.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include "platform/thread_layer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel_fixtures.h"

namespace {

using sim::Simulation;
using sim::testing::ScriptedProcess;

// A process whose thread the system refuses, created as the next process.
ScriptedProcess* refusedProcess()
{
    sim::platform::refuseThreadCreationForTesting(1);
    return new ScriptedProcess([](ScriptedProcess&) { std::puts("the refused process ran"); });
}

int run(const std::string& name)
{
    if (name == "ordinary") {
        // The check's own control: a run that ends normally.
        return sim::runSimulation([](Simulation& main) {
            auto* worker = new ScriptedProcess([](ScriptedProcess& self) { self.hold(1); });
            worker->activateNow();
            main.hold(5);
            std::puts("ordinary run ends");
            delete worker;
        });
    }
    if (name == "direct-activation-of-a-refused-process") {
        return sim::runSimulation([](Simulation&) {
            ScriptedProcess* refused = refusedProcess();
            std::puts("activating");
            refused->activateNow();
            std::puts("the main block went on");
        });
    }
    if (name == "hold-hands-over-to-a-refused-process") {
        return sim::runSimulation([](Simulation& main) {
            ScriptedProcess* refused = refusedProcess();
            refused->activateAt(1);
            std::puts("holding");
            main.hold(2);
            std::puts("the main block went on");
        });
    }
    if (name == "end-of-body-hands-over-to-a-refused-process") {
        return sim::runSimulation([](Simulation& main) {
            auto* worker = new ScriptedProcess([](ScriptedProcess&) { std::puts("worker ends"); });
            ScriptedProcess* refused = refusedProcess();
            worker->activateAt(sim::time());
            refused->activateAt(sim::time());
            main.hold(1);
            std::puts("the main block went on");
        });
    }
    if (name == "a-refused-main-block") {
        sim::platform::refuseThreadCreationForTesting(1);
        std::puts("starting");
        int status = sim::runSimulation([](Simulation&) { std::puts("the main program ran"); });
        std::puts("the entry returned");
        return status;
    }
    if (name == "a-process-destroys-itself") {
        return sim::runSimulation([](Simulation& main) {
            auto* worker = new ScriptedProcess([](ScriptedProcess& self) {
                std::puts("destroying itself");
                delete &self;
                std::puts("the worker went on");
            });
            worker->activateNow();
            main.hold(1);
            std::puts("the main block went on");
        });
    }
    if (name == "a-resource-deadlock") {
        // The only scheduled process must wait for units that nobody is left
        // to release.
        return sim::runSimulation([](Simulation& main) {
            sim::Resource counters(1);
            std::puts("acquiring");
            counters.acquire(2);
            std::puts("the main block went on");
            main.hold(1);
        });
    }
    std::fprintf(stderr, "no run named '%s'\n", name.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    return run(argc > 1 ? argv[1] : "");
}
