#pragma once

// The pubs model: workers leave the factory, walk to a pub, sit at a table of
// their own group or at an empty one, drink whenever the pub's waiter has
// served their table, and after every drink decide whether to stay, to try
// another pub or to go home.
//
// Pubs, tables and workers are processes. Every message goes to standard
// output; times are simulated minutes, time 0 being 17:00 of the first day.

#include <simulation/head.h>
#include <simulation/process.h>

#include <array>
#include <memory>

namespace demo {

inline constexpr int pubCount = 8;
inline constexpr int tablesPerPub = 8;
inline constexpr int seatsPerTable = 4;
inline constexpr int groupCount = 4;
inline constexpr int maxBeers = 10;
// Minutes a waiter needs to serve one table.
inline constexpr double serviceTime = 5;

class Pub;
class Worker;

// The state of one week's run, zero before it.
struct WeekState {
    std::array<Pub*, pubCount> pubs{};
    // Cell k counts the workers that went home after k beers.
    std::array<int, maxBeers + 1> beerHistogram{};
    // When the most recent worker went home.
    double lastDepartureTime = 0;
    int tableCounter = 0;
    int workerCounter = 0;
    // Whether the trace messages are printed.
    bool traceOn = true;
};

// The week of the calling thread. Pubs, tables and workers belong to the week
// of the thread that creates them (the main block's), so runs on several host
// threads at once, each with a main block of its own, stay apart.
WeekState& currentWeek();

// A table of four seats. The first worker to sit at an empty table gives it
// its group and wakes it; from then on the table queues for the waiter, waits
// to be served, drinks for 20 to 30 minutes with every guest, lets go of the
// guests who decide to leave, and queues again as long as anybody stays.
class Table : public sim::Process {
public:
    explicit Table(Pub* pub);
    ~Table() override;

    int seatedCount() const { return seatsPerTable - freeSeats; }
    // Joins the pub's priority queue when the table's group is the pub's
    // favoured one, its other queue otherwise, and wakes the waiter when both
    // queues were empty.
    void queueForWaiter();
    void actions() override;

    int freeSeats = seatsPerTable;
    // The group of the guests; 0 while there are none.
    int group = 0;
    // From 1, in order of creation over all pubs.
    int number;
    // The seated workers, in order of arrival.
    sim::Head guests;
    Pub* pub;
    WeekState& week = currentWeek();
};

// A worker of group 1 to 4.
class Worker : public sim::Process {
public:
    Worker();
    ~Worker() override;

    // The two decisions each draw a fresh normal(0.5, 0.75) value x and are
    // strict comparisons: with 10 beers both are false.
    // x * (10 - beers) > 2.
    bool wantsAnotherPub();
    // x * ((10 - beers) * seated) > 1.
    bool staysAtTable(int seated);
    // Prints the drink message and counts the beer.
    void drink();
    void actions() override;

    // From 1, in order of creation.
    int number;
    // The pub last chosen, 0 to 7.
    int pubIndex = 0;
    int group;
    int beers = 0;
    WeekState& week = currentWeek();
};

// A pub with eight tables and a waiter, the pub's own process, who serves one
// table at a time for 5 minutes, the tables of the favoured group first, each
// queue in order of arrival.
class Pub : public sim::Process {
public:
    Pub();
    // Destroys the tables and the two queues with the pub.
    ~Pub() override;

    // The first table of the given group with a free seat, else the first
    // empty table, else none.
    Table* findTable(int group) const;
    void actions() override;

    std::array<std::unique_ptr<Table>, tablesPerPub> tables;
    sim::Head priorityQueue;
    sim::Head otherQueue;
    int favouredGroup;
    WeekState& week = currentWeek();
};

} // namespace demo
