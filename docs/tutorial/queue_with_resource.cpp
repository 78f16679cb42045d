// A queue with a resource: two tellers (a sim::Resource of 2 units) and five
// customers who arrive one every time unit and are served for 3 units each.

#include <simulation/simulation.h>

#include <cstdio>
#include <memory>
#include <vector>

class Customer : public sim::Process {
public:
    Customer(int number, sim::Resource& tellers)
        : number_(number)
        , tellers_(tellers)
    {
    }

    void actions() override
    {
        double arrival = sim::time();
        tellers_.acquire(1); // waits in the queue while both tellers are busy
        std::printf("%4.1f  customer %d served after waiting %3.1f\n", sim::time(), number_, sim::time() - arrival);
        hold(3); // the service
        tellers_.release(1); // wakes the next in the queue
    }

private:
    int number_;
    sim::Resource& tellers_;
};

int main()
{
    return sim::runSimulation([](sim::Simulation& block) {
        sim::Resource tellers(2);
        std::vector<std::unique_ptr<Customer>> customers;
        for (int number = 1; number <= 5; ++number) {
            customers.push_back(std::make_unique<Customer>(number, tellers));
            customers.back()->activateAt(number); // one arrives every time unit
        }
        block.hold(20);
        std::printf("%4.1f  tellers free: %d\n", sim::time(), tellers.available());
    });
}
