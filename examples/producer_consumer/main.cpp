// A producer and a consumer with a buffer of limited room between them: a
// Level that the one puts into and the other takes from, and a time series
// of what it holds.
//
// The producer makes one item in an exponential time (rate 1) and puts it
// into the buffer, which holds at most 5; when the buffer is full it waits
// with the finished item until there is room. The consumer takes one item
// from the buffer, waiting while it is empty, and uses it for an exponential
// time (rate 1.25). Counting the items made and not yet used up (in the
// buffer, in the consumer's hands, in the blocked producer's), the system is
// the M/M/1 queue with room for 5 + 2: with rho = 1 / 1.25 and p(n)
// proportional to rho^n for n = 0..7, the consumer uses up 1.25 (1 - p(0))
// items per unit of time, the buffer holds min(n - 1, 5) on average over
// p(n), and the producer is blocked p(7) of the time. Ten batches estimate
// each, and the run checks that the exact value lies within each estimate's
// 95% interval. The streams are seeded with a fixed number, so every run
// prints the same.

#include <simulation/simulation.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

constexpr double productionRate = 1;
constexpr double consumptionRate = 1.25;
constexpr double room = 5;
constexpr double warmUp = 200;
constexpr double batchLength = 2000;
constexpr int batchCount = 10;
constexpr double shownFor = 6; // the buffer's first moments, as a time series

class Producer : public sim::Process {
public:
    Producer(sim::Level& buffer, std::uint64_t seed)
        : buffer_(buffer)
        , times_(seed, 0)
    {
    }
    // The body is unwound while the stream it draws from still exists.
    ~Producer() override { endThread(); }

    void actions() override
    {
        for (;;) {
            hold(times_.exponential(productionRate));
            buffer_.put(1); // waits while the buffer is full
        }
    }

private:
    sim::Level& buffer_;
    sim::RandomStream times_;
};

class Consumer : public sim::Process {
public:
    Consumer(sim::Level& buffer, std::uint64_t seed)
        : buffer_(buffer)
        , times_(seed, 1)
    {
    }
    ~Consumer() override { endThread(); }

    void actions() override
    {
        for (;;) {
            buffer_.get(1); // waits while the buffer is empty
            hold(times_.exponential(consumptionRate));
            ++usedUp;
        }
    }

    long long usedUp = 0;

private:
    sim::Level& buffer_;
    sim::RandomStream times_;
};

struct Exact {
    double throughput;
    double meanInBuffer;
    double blockedShare;
};

Exact exactFigures()
{
    const int states = static_cast<int>(room) + 2;
    const double rho = productionRate / consumptionRate;
    double p[states + 1];
    double total = 0;
    for (int n = 0; n <= states; ++n)
        total += p[n] = std::pow(rho, n);
    double inBuffer = 0;
    for (int n = 0; n <= states; ++n) {
        p[n] /= total;
        inBuffer += std::max(0, std::min(n - 1, static_cast<int>(room))) * p[n];
    }
    return {consumptionRate * (1 - p[0]), inBuffer, p[states]};
}

// The mean of the batches, the half width of its 95% interval (Student's t
// for 9 degrees of freedom) and whether the exact value lies within it.
void report(const char* figure, const double (&batches)[batchCount], double exact)
{
    double mean = 0;
    for (double b : batches)
        mean += b / batchCount;
    double variance = 0;
    for (double b : batches)
        variance += (b - mean) * (b - mean) / (batchCount - 1);
    const double halfWidth = 2.262 * std::sqrt(variance / batchCount);
    std::printf("%-28s %.4f +- %.4f   exact %.4f   %s\n", figure, mean, halfWidth, exact,
        std::fabs(mean - exact) <= halfWidth ? "inside" : "OUTSIDE");
}

void mainProgram(sim::Simulation& block)
{
    sim::Level buffer({.capacity = room}, "buffer");
    Producer producer(buffer, 2024);
    Consumer consumer(buffer, 2024);
    sim::TimeSeries shown("buffer", {.lastAtEachTime = true});
    shown.attach(buffer.watchContents());
    producer.activateAt(0);
    consumer.activateAt(0);
    block.hold(shownFor);
    shown.detach();
    block.hold(warmUp - shownFor);

    double throughput[batchCount], inBuffer[batchCount], blocked[batchCount];
    for (int b = 0; b < batchCount; ++b) {
        buffer.resetStatistics();
        const long long before = consumer.usedUp;
        block.hold(batchLength);
        throughput[b] = static_cast<double>(consumer.usedUp - before) / batchLength;
        inBuffer[b] = buffer.statistics().contents().mean();
        // The producer is the only putter: the time-average number of puts
        // waiting is the share of time it is blocked.
        blocked[b] = buffer.statistics().putters().mean();
    }

    std::printf("Producer and consumer: production rate %.2f, consumption rate %.2f, room for %.0f\n",
        productionRate, consumptionRate, room);
    std::printf("the buffer over the first %.0f time units, one point per moment (CSV):\n", shownFor);
    std::ostringstream csv;
    shown.writeCsv(csv);
    std::fputs(csv.str().c_str(), stdout);
    std::printf("\n%d batches of %.0f time units after a warm-up of %.0f; 95%% intervals\n", batchCount, batchLength,
        warmUp);
    const Exact exact = exactFigures();
    report("items used up per time unit", throughput, exact.throughput);
    report("items in the buffer", inBuffer, exact.meanInBuffer);
    report("share of time blocked", blocked, exact.blockedShare);
}

} // namespace

int main()
{
    return sim::runSimulation(mainProgram);
}
