// A machine shop with one repairman, whom urgent jobs take away from the
// machines: a preemptive priority resource.
//
// Three machines run until they break down (on average every 20 hours) and
// then wait for the repairman, who repairs one at a time (on average 2
// hours). Now and then (on average every 10 hours) an urgent job comes in:
// it asks for the repairman at a higher priority and takes him from the
// machine he is working on. That machine is interrupted, learns how much of
// its repair was left, and asks for him again to finish it. The generator
// is seeded with a fixed number, so every run prints the same.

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
constexpr int machinePriority = 0;
constexpr int urgentPriority = 1;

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
            double left = sim::exponential(1 / meanRepair);
            while (left > 0) {
                repairman_.acquire(1, sim::Priority{machinePriority});
                left = holdInterruptibly(left);
                if (left > 0) {
                    // The repairman was taken away; his unit is gone already.
                    ++totals_.preemptions;
                    std::printf("%7.2f  machine %d: repair interrupted, %.2f hours left\n", sim::time(), number_,
                        left);
                } else {
                    repairman_.release(1);
                }
            }
            ++totals_.repairs;
            std::printf("%7.2f  machine %d runs again\n", sim::time(), number_);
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
            repairman_.acquire(1, sim::Priority{urgentPriority});
            hold(urgentJobTime);
            repairman_.release(1);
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

    std::printf("\nby %.0f hours: %d repairs finished, %d interrupted by %d urgent jobs done\n", shiftEnd,
        totals.repairs, totals.preemptions, totals.urgentJobs);
    std::printf("machines waiting for the repairman: %d\n", repairman.waiting().cardinal());
    // The processes still waiting are destroyed before the resource.
    machines.clear();
}

} // namespace

int main()
{
    return sim::runSimulation(mainProgram);
}
