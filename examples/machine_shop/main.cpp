// A machine shop with one repairman, whom urgent jobs take away from the
// machines: a preemptive priority resource, and a repair that goes on where
// it stopped.
//
// Three machines run until they break down (on average every 20 hours) and
// then wait for the repairman, who repairs one at a time (on average 2
// hours). Now and then (on average every 10 hours) an urgent job comes in:
// it asks for the repairman at a higher priority and takes him from the
// machine he is working on. A machine's repair is one call, use(): when the
// repairman is taken away it waits for him again and he finishes what was
// left. The generator is seeded with a fixed number, so every run prints the
// same.

#include <simulation/simulation.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int machineCount = 3;
constexpr double meanUptime = 20;
constexpr double meanRepair = 2;
constexpr double meanUrgentGap = 10;
constexpr double urgentJobTime = 1.5;
constexpr double shiftEnd = 100;
constexpr sim::Priority machinePriority{0};
constexpr sim::Priority urgentPriority{1};

struct Totals {
    int repairs = 0;
    int preemptions = 0;
    int urgentJobs = 0;
};

class Machine : public sim::Process {
public:
    Machine(int number, sim::PriorityResource& repairman, Totals& totals)
        : number_(number)
        , repairman_(repairman)
        , totals_(totals)
    {
    }

    void actions() override
    {
        for (;;) {
            hold(sim::exponential(1 / meanUptime));
            std::printf("%7.2f  machine %d breaks down\n", sim::time(), number_);
            const double repairTime = sim::exponential(1 / meanRepair);
            const sim::ServiceOutcome repair = repairman_.use(1, repairTime, machinePriority);
            totals_.preemptions += repair.preemptions;
            ++totals_.repairs;
            std::printf("%7.2f  machine %d runs again (waited %.2f hours", sim::time(), number_, repair.waited);
            if (repair.preemptions > 0)
                std::printf(", repair interrupted %d time%s", repair.preemptions, repair.preemptions == 1 ? "" : "s");
            std::printf(")\n");
        }
    }

private:
    int number_;
    sim::PriorityResource& repairman_;
    Totals& totals_;
};

class UrgentJobs : public sim::Process {
public:
    UrgentJobs(sim::PriorityResource& repairman, Totals& totals)
        : repairman_(repairman)
        , totals_(totals)
    {
    }

    void actions() override
    {
        for (;;) {
            hold(sim::exponential(1 / meanUrgentGap));
            std::printf("%7.2f  urgent job comes in\n", sim::time());
            repairman_.use(1, urgentJobTime, urgentPriority);
            ++totals_.urgentJobs;
            std::printf("%7.2f  urgent job done\n", sim::time());
        }
    }

private:
    sim::PriorityResource& repairman_;
    Totals& totals_;
};

void mainProgram(sim::Simulation& block)
{
    sim::seedRandom(77);

    sim::PriorityResource repairman(1, /*preemptive*/ true, "repairman");
    Totals totals;
    std::vector<std::unique_ptr<Machine>> machines;
    for (int m = 1; m <= machineCount; ++m) {
        machines.push_back(std::make_unique<Machine>(m, repairman, totals));
        machines.back()->activateAt(0);
    }
    UrgentJobs urgent(repairman, totals);
    urgent.activateAt(0);

    block.hold(shiftEnd);

    std::printf("\nby %.0f hours: %d repairs finished (interrupted %d times in all), %d urgent jobs done; the "
                "repairman was taken away %lld times\n",
        shiftEnd, totals.repairs, totals.preemptions, totals.urgentJobs, repairman.preemptions());
    std::printf("machines waiting for the repairman: %d\n", repairman.waiting().cardinal());
    for (const auto& [priority, figures] : repairman.priorityClasses())
        std::printf("priority %d: %lld served, %lld resumed after a preemption, %lld preempted, mean wait %.2f hours\n",
            priority.value, figures.served(), figures.resumed(), figures.preemptions(), figures.waits().mean());
    // The processes still waiting are destroyed before the resource.
    machines.clear();
}

} // namespace

int main()
{
    return sim::runSimulation(mainProgram);
}
