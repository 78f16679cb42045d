// Runs that cannot go on. The one argument names the run; each prints a line
// on standard output first, so that the check can see that the output written
// before the end is kept. Every fatal run must end with status 70 and the
// library's message on standard error, never hang and never exit 0.

#include <simulation/main_block.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include "platform/thread_layer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "kernel_fixtures.h"

namespace {

using sim::Simulation;
using sim::testing::ScriptedProcess;

// Holds the process from inside a destructor, where a stop cannot unwind.
struct HoldsWhenDestroyed {
    ScriptedProcess& process;
    ~HoldsWhenDestroyed() { process.hold(5); }
};

// Holds the process from inside a function that may not throw.
void holdWithoutThrowing(ScriptedProcess& process) noexcept
{
    process.hold(5);
}

// A process named W whose body is given, activated at time 1.
ScriptedProcess* workerAtOne(ScriptedProcess::Body body)
{
    auto* worker = new ScriptedProcess(std::move(body));
    worker->setName("W");
    worker->activateAt(1);
    return worker;
}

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
    if (name == "the-main-block-passive-when-the-last-process-ends") {
        return sim::runSimulation([](Simulation& main) {
            workerAtOne([](ScriptedProcess&) { std::puts("worker ends"); });
            main.passivate();
            std::puts("the main block went on");
        });
    }
    if (name == "the-main-block-waiting-when-the-last-process-ends") {
        return sim::runSimulation([](Simulation& main) {
            sim::Head queue;
            queue.setName("queue");
            workerAtOne([](ScriptedProcess&) { std::puts("worker ends"); });
            main.wait(&queue);
            std::puts("the main block went on");
        });
    }
    if (name == "the-main-block-cancelled-by-the-last-process") {
        return sim::runSimulation([](Simulation& main) {
            workerAtOne([&main](ScriptedProcess& self) {
                self.cancel(&main);
                self.hold(2);
                std::puts("worker ends");
            });
            main.hold(10);
            std::puts("the main block went on");
        });
    }
    if (name == "a-body-that-swallows-its-stop") {
        return sim::runSimulation([](Simulation& main) {
            ScriptedProcess* worker = workerAtOne([](ScriptedProcess& self) {
                for (;;) {
                    try {
                        self.hold(100);
                    } catch (...) {
                    }
                }
            });
            main.hold(2);
            std::puts("destroying the worker");
            delete worker;
            std::puts("the main block went on");
        });
    }
    if (name == "two-bodies-that-each-swallow-their-stop-once") {
        // Each stopped body swallows its stop request once and calls hold
        // again: that call unwinds it for good. The count of such calls is
        // each process's own, so the run goes on, on fibers (where the two
        // bodies share a host thread) as on threads.
        return sim::runSimulation([](Simulation& main) {
            auto body = [](ScriptedProcess& self) {
                try {
                    self.hold(100);
                } catch (...) {
                }
                self.hold(100);
                std::puts("a stopped body went on");
            };
            ScriptedProcess* first = workerAtOne(body);
            ScriptedProcess* second = workerAtOne(body);
            main.hold(2);
            std::puts("destroying the workers");
            delete first;
            delete second;
            std::puts("the main block went on");
        });
    }
    if (name == "deleting-a-process-notice") {
        return sim::runSimulation([](Simulation& main) {
            ScriptedProcess* worker = workerAtOne([](ScriptedProcess& self) { self.hold(100); });
            main.hold(2);
            std::puts("deleting the notice");
            delete worker->notice();
            std::puts("the main block went on");
        });
    }
    if (name == "a-process-destroyed-while-suspended-in-a-destructor") {
        return sim::runSimulation([](Simulation& main) {
            ScriptedProcess* worker = workerAtOne([](ScriptedProcess& self) { HoldsWhenDestroyed guard{self}; });
            main.hold(2);
            std::puts("destroying the worker");
            delete worker;
            std::puts("the main block went on");
        });
    }
    if (name == "a-process-destroyed-while-suspended-in-a-noexcept-function") {
        return sim::runSimulation([](Simulation& main) {
            ScriptedProcess* worker = workerAtOne([](ScriptedProcess& self) { holdWithoutThrowing(self); });
            main.hold(2);
            std::puts("destroying the worker");
            delete worker;
            std::puts("the main block went on");
        });
    }
    if (name == "an-exception-that-nobody-catches") {
        // Ends the program at once, as an abort would, without flushing any
        // buffer: what the model wrote must already be out.
        std::set_terminate([] { std::_Exit(3); });
        return sim::runSimulation([](Simulation& main) {
            std::puts("before the exception");
            workerAtOne([](ScriptedProcess&) { throw std::runtime_error("the worker failed"); });
            main.hold(2);
            std::puts("the main block went on");
        });
    }
    if (name == "an-exception-caught-by-the-runs-caller") {
        try {
            sim::runSimulation([](Simulation& main) {
                std::puts("before the exception");
                workerAtOne([](ScriptedProcess&) { throw std::runtime_error("the worker failed"); });
                main.hold(2);
                std::puts("the main block went on");
            });
        } catch (const std::runtime_error& error) {
            std::printf("caught: %s\n", error.what());
        }
        return 0;
    }
    if (name == "a-nested-run") {
        return sim::runSimulation([](Simulation&) {
            std::puts("nesting");
            sim::runSimulation([](Simulation&) { std::puts("the inner main program ran"); });
            std::puts("the outer main program went on");
        });
    }
    if (name == "a-second-main-block-beside-one") {
        Simulation first(0);
        std::puts("creating a second main block");
        Simulation second(0);
        std::puts("the second main block exists");
        return 0;
    }
    std::fprintf(stderr, "no run named '%s'\n", name.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    return run(argc > 1 ? argv[1] : "");
}
