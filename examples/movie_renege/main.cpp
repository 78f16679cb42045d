// A cinema's ticket office, where those queueing for a film that sells out
// leave the queue at once: waiting for a counted resource, cut short by an
// interrupt (SimPy's "movie renege" example).
//
// The cinema shows three films with 50 tickets each and has one ticket
// counter. Moviegoers arrive every half minute on average, each for one film,
// wanting 1 to 6 tickets. At the counter a moviegoer buys the tickets (1
// minute), or, when fewer are left than wanted, argues for half a minute and
// leaves. Once a film has fewer than 2 tickets left it is sold out: its last
// tickets are not sold, and whoever queues for it leaves the queue at once
// (reneges); later moviegoers for it turn away at the door. The office is
// open for 2 hours. The generator is seeded with a fixed number, so every
// run prints the same.

#include <simulation/simulation.h>

#include <cstdio>
#include <list>
#include <memory>
#include <vector>

namespace {

constexpr int filmCount = 3;
constexpr const char* films[filmCount] = {"Python Unchained", "Kill Process", "Pulp Implementation"};
constexpr int ticketsPerFilm = 50;
constexpr double meanArrivalGap = 0.5;
constexpr double openFor = 120;
// The cause of the interrupt that tells a moviegoer its film sold out.
constexpr int soldOutCause = 1;

class Moviegoer;

struct Cinema {
    sim::Resource counter{1};
    int available[filmCount] = {ticketsPerFilm, ticketsPerFilm, ticketsPerFilm};
    bool soldOut[filmCount] = {};
    double soldOutAt[filmCount] = {};
    int reneged[filmCount] = {};
    int turnedAway[filmCount] = {};
    // Who queues for each film, so that a sell-out can reach them.
    std::list<Moviegoer*> queueing[filmCount];
};

class Moviegoer : public sim::Process {
public:
    Moviegoer(Cinema& cinema, int film, int tickets)
        : cinema_(cinema)
        , film_(film)
        , tickets_(tickets)
    {
    }

    void actions() override
    {
        if (cinema_.soldOut[film_]) {
            ++cinema_.turnedAway[film_];
            return;
        }
        // A wait without a limit that an interrupt can still end: it
        // answers false when the film sold out meanwhile.
        auto place = cinema_.queueing[film_].insert(cinema_.queueing[film_].end(), this);
        const bool atCounter = cinema_.counter.acquire(1, sim::forever);
        cinema_.queueing[film_].erase(place);
        if (!atCounter) {
            ++cinema_.reneged[film_];
            return;
        }
        int& left = cinema_.available[film_];
        if (left < tickets_) {
            hold(0.5); // argues, and leaves with nothing
        } else {
            left -= tickets_;
            if (left < 2)
                sellOut();
            hold(1);
        }
        cinema_.counter.release(1);
    }

private:
    void sellOut()
    {
        cinema_.soldOut[film_] = true;
        cinema_.soldOutAt[film_] = sim::time();
        cinema_.available[film_] = 0;
        // Each leaves the counter's queue when it runs, after this one.
        for (Moviegoer* waiting : cinema_.queueing[film_])
            waiting->interrupt(soldOutCause);
    }

    Cinema& cinema_;
    int film_;
    int tickets_;
};

// Lets the moviegoers in while the office is open, and destroys those who
// have left, so that only a few threads exist at a time.
class Door : public sim::Process {
public:
    explicit Door(Cinema& cinema)
        : cinema_(cinema)
    {
    }

    void actions() override
    {
        for (;;) {
            moviegoers_.remove_if([](const std::unique_ptr<Moviegoer>& m) { return m->isTerminated(); });
            const int film = sim::randomBelow(filmCount);
            moviegoers_.push_back(std::make_unique<Moviegoer>(cinema_, film, sim::randint(1, 6)));
            moviegoers_.back()->activateAt(sim::time());
            hold(sim::exponential(1 / meanArrivalGap));
        }
    }

    std::list<std::unique_ptr<Moviegoer>> moviegoers_;

private:
    Cinema& cinema_;
};

void mainProgram(sim::Simulation& block)
{
    sim::seedRandom(42);
    Cinema cinema;
    auto door = std::make_unique<Door>(cinema);
    door->activateAt(0);
    block.hold(openFor);

    std::printf("Movie renege: %d films of %d tickets, one counter, open %.0f minutes\n\n", filmCount, ticketsPerFilm,
        openFor);
    for (int f = 0; f < filmCount; ++f) {
        if (cinema.soldOut[f])
            std::printf("\"%s\" sold out %.1f minutes after the counter opened.\n", films[f], cinema.soldOutAt[f]);
        else
            std::printf("\"%s\" did not sell out: %d tickets left.\n", films[f], cinema.available[f]);
        std::printf("  left the queue when it sold out: %d, turned away at the door: %d\n", cinema.reneged[f],
            cinema.turnedAway[f]);
    }
    const sim::ResourceStatistics& counter = cinema.counter.statistics();
    std::printf("\nthe counter served %lld, %lld left its queue, utilisation %.2f\n", counter.served(),
        counter.gaveUp(), counter.utilisation());
    // The moviegoers still queueing go before the counter.
    door.reset();
}

} // namespace

int main()
{
    return sim::runSimulation(mainProgram);
}
