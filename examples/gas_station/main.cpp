// A gas station with a fuel tank and a tanker: a level of an amount, and an
// event that calls the tanker.
//
// Cars arrive (on average every 3 minutes) and take a pump, one of two.
// Each wants 30 to 60 litres from the station's tank (a Level of 1000
// litres); a driver who has to wait more than 15 minutes for fuel gives up
// and leaves. When a car leaves the tank below 300 litres it triggers the
// call for the tanker, which arrives 60 minutes later and fills the tank.
// The generator is seeded with a fixed number, so every run prints the same.

#include <simulation/simulation.h>

#include <cstdio>
#include <list>
#include <memory>

namespace {

constexpr double tankSize = 1000;
constexpr double callLevel = 300;
constexpr double meanCarGap = 3;
constexpr double fuelPatience = 15;
constexpr double tankerTravel = 60;
constexpr double closingTime = 720;

struct Totals {
    int fuelled = 0;
    int gaveUp = 0;
    double litres = 0;
};

class Car : public sim::Process {
public:
    Car(int number, sim::Resource& pumps, sim::Level& tank, sim::Event& callTanker, Totals& totals)
        : number_(number)
        , pumps_(pumps)
        , tank_(tank)
        , callTanker_(callTanker)
        , totals_(totals)
    {
    }

    void actions() override
    {
        double litres = sim::uniform(30, 60);
        pumps_.acquire(1);
        if (tank_.get(litres, fuelPatience)) {
            hold(litres / 20); // 20 litres a minute
            ++totals_.fuelled;
            totals_.litres += litres;
        } else {
            ++totals_.gaveUp;
            std::printf("%7.2f  car %d gives up waiting for %.1f litres\n", sim::time(), number_, litres);
        }
        pumps_.release(1);
        if (tank_.amount() < callLevel)
            callTanker_.trigger(); // no change if it is called already
    }

private:
    int number_;
    sim::Resource& pumps_;
    sim::Level& tank_;
    sim::Event& callTanker_;
    Totals& totals_;
};

class Tanker : public sim::Process {
public:
    Tanker(sim::Level& tank, sim::Event& call)
        : tank_(tank)
        , call_(call)
    {
    }

    void actions() override
    {
        for (;;) {
            call_.wait();
            std::printf("%7.2f  tanker called, tank at %.1f litres\n", sim::time(), tank_.amount());
            hold(tankerTravel);
            double delivered = tank_.capacity() - tank_.amount();
            tank_.put(delivered);
            call_.reset();
            std::printf("%7.2f  tanker delivers %.1f litres\n", sim::time(), delivered);
        }
    }

private:
    sim::Level& tank_;
    sim::Event& call_;
};

void mainProgram(sim::Simulation& block)
{
    sim::seedRandom(31);

    sim::Resource pumps(2);
    sim::Level tank({.capacity = tankSize, .initial = tankSize}, "tank");
    sim::Event callTanker("call the tanker");
    Totals totals;
    std::list<std::unique_ptr<Car>> cars;
    Tanker tanker(tank, callTanker);
    tanker.activateAt(0);

    for (int number = 1; sim::time() < closingTime; ++number) {
        cars.remove_if([](const std::unique_ptr<Car>& c) { return c->isTerminated(); });
        cars.push_back(std::make_unique<Car>(number, pumps, tank, callTanker, totals));
        cars.back()->activateAt(sim::time());
        block.hold(sim::exponential(1 / meanCarGap));
    }

    std::printf("\nby closing: %d cars fuelled with %.1f litres, %d gave up; tank at %.1f litres\n",
        totals.fuelled, totals.litres, totals.gaveUp, tank.amount());
    // Cars still at the station are destroyed before the pumps and the tank.
    cars.clear();
}

} // namespace

int main()
{
    return sim::runSimulation(mainProgram);
}
