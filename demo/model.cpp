#include <pubs/model.h>

#include <simulation/drawing.h>
#include <simulation/sequencing_set.h>

#include <cstdarg>
#include <cstdio>

namespace demo {

WeekState& currentWeek()
{
    thread_local WeekState state;
    return state;
}

namespace {

// Every message of the trace goes through here, so that a run can be silent.
[[gnu::format(printf, 2, 3)]] void trace(const WeekState& week, const char* format, ...)
{
    if (!week.traceOn)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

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
    number = ++week.tableCounter;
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

        trace(week, "Stul %d se radi do fronty: %f\n", number, sim::time());
        queueForWaiter();
        passivate();

        trace(week, "Stul %d obslouzen: %f\n", number, sim::time());
        hold(sim::uniform(20, 30));
        trace(week, "Stul %d se napil: %f\n", number, sim::time());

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
    number = ++week.workerCounter;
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
    trace(week, "Delnik %03d se napil: %f\n", number, sim::time());
    beers += 1;
}

void Worker::actions()
{
    trace(week, "Delnik %03d odchazi z tovarny: %f\n", number, sim::time());
    while (wantsAnotherPub()) {
        pubIndex = sim::randint(0, pubCount - 1);
        trace(week, "Delnik %03d jde do hospody %d: %f\n", number, pubIndex, sim::time());
        hold(sim::uniform(10, 30));

        Table* table = week.pubs[static_cast<std::size_t>(pubIndex)]->findTable(group);
        if (table == nullptr) {
            // Decide again at once, with the same number of beers.
            trace(week, "V hospode %d neni pro delnika %03d volne misto: %f\n", pubIndex, number, sim::time());
            continue;
        }

        trace(week, "Delnik %03d si priseda v hospode %d ke stolu %d, volno %d\n", number, pubIndex,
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

    trace(week, "Delnik %03d jde domu, ma %d vypitych piv: %f\n", number, beers, sim::time());
    week.beerHistogram[static_cast<std::size_t>(beers)] += 1;
    week.lastDepartureTime = sim::time();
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
