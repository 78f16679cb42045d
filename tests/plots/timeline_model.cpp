// A car wash with two bays for the timeline plot's test: six cars come one
// a time unit apart and take three each, so the third waits from 2 to 3,
// the fourth from 3 to 4, and so on. Writes the run's trace and the queue's
// length over time:
//
//     timeline_model TRACE SERIES csv|json

#include <simulation/simulation.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

class Car final : public sim::Process {
public:
    Car(sim::Resource& wash, int number)
        : wash_(wash)
    {
        setName("Car " + std::to_string(number));
    }
    ~Car() override { endThread(); }

    void actions() override
    {
        wash_.acquire(1);
        hold(3);
        wash_.release(1);
    }

private:
    sim::Resource& wash_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: timeline_model TRACE SERIES csv|json\n");
        return 2;
    }
    const std::string format = argv[3];
    if (format != "csv" && format != "json") {
        std::fprintf(stderr, "timeline_model: the format must be csv or json\n");
        return 2;
    }
    const bool csv = format == "csv";
    sim::TraceWriter trace(argv[1], csv ? sim::TraceFormat::csv : sim::TraceFormat::jsonLines);
    sim::TimeSeries queue("wash queue");
    sim::runSimulation([&](sim::Simulation& main) {
        sim::setTrace(main, &trace);
        sim::Resource wash(2, "wash");
        queue.attach(wash.watchQueueLength());
        std::vector<std::unique_ptr<Car>> cars;
        for (int i = 0; i < 6; ++i) {
            cars.push_back(std::make_unique<Car>(wash, i + 1));
            cars.back()->activateAt(i);
        }
        main.hold(12);
        queue.detach();
    });
    if (!trace.close()) {
        std::fprintf(stderr, "timeline_model: %s\n", trace.error().c_str());
        return 70;
    }
    const bool written = csv ? queue.writeCsv(std::string(argv[2])) : queue.writeJsonLines(std::string(argv[2]));
    if (!written) {
        std::fprintf(stderr, "timeline_model: the series was not written\n");
        return 70;
    }
    return 0;
}
