#include <pubs/model.h>

#include <simulation/drawing.h>
#include <simulation/sequencing_set.h>

#include <cstdio>

namespace demo {

std::array<Pub*, pubCount> pubs{};
std::array<int, maxBeers + 1> beerHistogram{};
double lastDepartureTime = 0;
int tableCounter = 0;
int workerCounter = 0;

namespace {

// Every wake-up in the model: at the present time, behind every process already
// due now, so the caller keeps the processor. A process that is already
// scheduled is left where it is.
void wake(sim::Process& process)
{
    process.activate(false, sim::at, sim::time(), nullptr, false);
}

// The value both decisions of a worker compare.
double decisionValue()
{
    return sim::normal(0.5, 0.75);
}

} // namespace

// ---------------------------------------------------------------- Table

Table::Table(Pub* owner)
    : Process(true)
    , pub(owner)
{
    number = ++tableCounter;
}

Table::~Table() = default;

void Table::queueForWaiter()
{
    sim::Head& queue = group == pub->favouredGroup ? pub->priorityQueue : pub->otherQueue;
    bool waiterIdle = pub->priorityQueue.empty() && pub->otherQueue.empty();
    into(&queue);
    // A waiter in the middle of a service is still scheduled, so this changes
    // nothing for it: it finds the table when the service ends.
    if (waiterIdle)
        wake(*pub);
}

void Table::actions()
{
    for (;;) {
        if (guests.empty()) {
            group = 0;
            passivate();
            continue;
        }

        std::printf("Stul %d se radi do fronty: %f\n", number, sim::time());
        queueForWaiter();
        passivate();

        std::printf("Stul %d obslouzen: %f\n", number, sim::time());
        hold(sim::uniform(20, 30));
        std::printf("Stul %d se napil: %f\n", number, sim::time());

        // Guests who sat down while the table was drinking drink too.
        for (sim::Link* guest = guests.first(); guest != nullptr; guest = guest->suc())
            static_cast<Worker*>(guest)->drink();

        // Leave passes: every guest decides with the number of guests still
        // seated. Each departure makes staying less attractive for the rest,
        // so after a pass that lost somebody everybody left decides again;
        // a pass in which all stay ends it. The leavers run once the table has
        // given up the processor, in the order in which they left.
        bool someoneLeft = true;
        while (someoneLeft) {
            someoneLeft = false;
            sim::Link* guest = guests.first();
            while (guest != nullptr) {
                sim::Link* next = guest->suc();
                auto* worker = static_cast<Worker*>(guest);
                if (!worker->staysAtTable(seatedCount())) {
                    worker->out();
                    freeSeats += 1;
                    wake(*worker);
                    someoneLeft = true;
                }
                guest = next;
            }
        }
    }
}

// ---------------------------------------------------------------- Worker

Worker::Worker()
    : Process(true)
{
    number = ++workerCounter;
    group = sim::randint(1, groupCount);
}

Worker::~Worker() = default;

bool Worker::wantsAnotherPub()
{
    return decisionValue() * (maxBeers - beers) > 2;
}

bool Worker::staysAtTable(int seated)
{
    return decisionValue() * ((maxBeers - beers) * seated) > 1;
}

void Worker::drink()
{
    std::printf("Delnik %03d se napil: %f\n", number, sim::time());
    beers += 1;
}

void Worker::actions()
{
    std::printf("Delnik %03d odchazi z tovarny: %f\n", number, sim::time());
    while (wantsAnotherPub()) {
        pubIndex = sim::randint(0, pubCount - 1);
        std::printf("Delnik %03d jde do hospody %d: %f\n", number, pubIndex, sim::time());
        hold(sim::uniform(10, 30));

        Table* table = pubs[static_cast<std::size_t>(pubIndex)]->findTable(group);
        if (table == nullptr) {
            // Decide again at once, with the same number of beers.
            std::printf("V hospode %d neni pro delnika %03d volne misto: %f\n", pubIndex, number, sim::time());
            continue;
        }

        std::printf("Delnik %03d si priseda v hospode %d ke stolu %d, volno %d\n", number, pubIndex,
                    table->number, table->freeSeats);
        bool firstGuest = table->guests.empty();
        into(&table->guests);
        if (firstGuest) {
            table->group = group;
            wake(*table);
        }
        table->freeSeats -= 1;
        // Until the table lets this worker go after a drink.
        passivate();
    }

    std::printf("Delnik %03d jde domu, ma %d vypitych piv: %f\n", number, beers, sim::time());
    beerHistogram[static_cast<std::size_t>(beers)] += 1;
    lastDepartureTime = sim::time();
}

// ---------------------------------------------------------------- Pub

Pub::Pub()
    : Process(true)
{
    for (auto& table : tables)
        table = std::make_unique<Table>(this);
    favouredGroup = sim::randint(1, groupCount);
}

Pub::~Pub() = default;

Table* Pub::findTable(int wanted) const
{
    for (const auto& table : tables) {
        if (table->group == wanted && table->seatedCount() != seatsPerTable)
            return table.get();
    }
    for (const auto& table : tables) {
        if (table->seatedCount() == 0)
            return table.get();
    }
    return nullptr;
}

void Pub::actions()
{
    for (;;) {
        if (priorityQueue.empty() && otherQueue.empty()) {
            passivate();
            continue;
        }
        sim::Head& queue = priorityQueue.empty() ? otherQueue : priorityQueue;
        auto* table = static_cast<Table*>(queue.first());
        table->out();
        hold(serviceTime);
        wake(*table);
    }
}

} // namespace demo
