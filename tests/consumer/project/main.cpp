// Runs a main block whose body checks the time and the sequencing set through
// the installed headers, and answers through its exit status.
#include <simulation/simulation.h>
#ifdef _WIN32
// Installed on Windows only: the run-time switch of the way a resume waits.
#include <simulation/win32_resume_wait.h>
#endif

#include <cstdio>

int main()
{
    bool sound = false;
    int status = sim::runSimulation([&](sim::Simulation& block) {
        block.hold(2.5);
        sound = sim::time() == 2.5 && sim::SQS->getName() == "SQS";
    });
#ifdef _WIN32
    // The switch must be declared by the installed header and linked in.
    sim::platform::win32::setResumeWait(sim::platform::win32::resumeWait());
#endif
    std::printf("consumer: %s\n", sound ? "ok" : "wrong");
    return status == 0 && sound ? 0 : 1;
}
