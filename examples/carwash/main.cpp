// A car wash with two washing machines (SimPy's "carwash" example): a
// counted resource that cars queue for.
//
// Four cars are there when the car wash opens; after that a car comes every
// 5 to 9 minutes. A car waits for a free machine, is washed for 5 minutes
// (the wash takes off between 50 and 99 per cent of its dirt) and leaves.
// The run lasts 20 minutes. The generator is seeded with a fixed number, so
// every run prints the same.

#include <simulation/simulation.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int machineCount = 2;
constexpr double washTime = 5;
constexpr int meanGap = 7;
constexpr double closingTime = 20;

class Car : public sim::Process {
public:
    Car(int number, sim::Resource& machines)
        : number_(number)
        , machines_(machines)
    {
    }

    void actions() override
    {
        std::printf("Car %d arrives at the carwash at %.2f.\n", number_, sim::time());
        machines_.acquire(1);
        std::printf("Car %d enters the carwash at %.2f.\n", number_, sim::time());
        hold(washTime);
        std::printf("Carwash removed %d%% of Car %d's dirt.\n", sim::randint(50, 99), number_);
        std::printf("Car %d leaves the carwash at %.2f.\n", number_, sim::time());
        machines_.release(1);
    }

private:
    int number_;
    sim::Resource& machines_;
};

void mainProgram(sim::Simulation& block)
{
    sim::seedRandom(42);
    std::printf("Carwash\n");
    sim::Resource machines(machineCount);
    // Few cars come, so none is destroyed before the end.
    std::vector<std::unique_ptr<Car>> cars;
    auto arrive = [&] {
        cars.push_back(std::make_unique<Car>(static_cast<int>(cars.size()), machines));
        cars.back()->activateAt(sim::time());
    };
    for (int i = 0; i < 4; ++i)
        arrive();
    for (;;) {
        const double gap = sim::randint(meanGap - 2, meanGap + 2);
        if (sim::time() + gap >= closingTime)
            break;
        block.hold(gap);
        arrive();
    }
    block.hold(closingTime - sim::time());
    std::printf("\nat %.0f: %d cars came, %lld entered, %d waiting\n", closingTime, static_cast<int>(cars.size()),
        machines.statistics().served(), machines.waiting().cardinal());
    // The cars still waiting or washed go before the machines.
    cars.clear();
}

} // namespace

int main()
{
    return sim::runSimulation(mainProgram);
}
