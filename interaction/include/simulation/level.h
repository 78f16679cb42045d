#pragma once

#include <simulation/config.h>

#include <simulation/content_statistics.h>
#include <simulation/head.h>
#include <simulation/wait_entry.h>
#include <simulation/watched.h>

#include <string>

namespace sim {

// A level's size and what it starts with, named where it is made, so that the
// two amounts cannot be given in the wrong order:
// `sim::Level tank({.capacity = 1000, .initial = 500}, "tank");`
struct LevelOptions {
    // The most that the level holds.
    //
    // A capacity below 0 or not a number is 0; `forever` is no limit but the
    // largest finite amount (std::numeric_limits<double>::max()): a level
    // always holds a finite amount, so a put that would take it past that
    // waits for room as in a full level.
    double capacity = forever;
    // The amount that the level starts with.
    //
    // Kept between 0 and the capacity, and at most the largest finite amount
    // (not a number is 0).
    double initial = 0;
};

// An amount of something continuous (fuel in a tank, water in a reservoir)
// between 0 and a capacity. Processes put amounts in and get amounts out; a
// get waits while too little is there and a put while too little room is
// left. Each side is served strictly in the order of arrival: a waiting
// request is never overtaken by a later one, even one that would fit.
//
// Used only by the running process; it needs no lock.
class Level {
public:
    // A level of the options' capacity and initial amount; its queues are
    // named after it ("tank getters", "tank putters").
    explicit Level(LevelOptions options = {}, const std::string& name = "Level");
    // The same, with the two amounts in the other order, initial first.
    [[deprecated("give the amounts by name: Level({.capacity = c, .initial = i}, name)")]]
    explicit Level(double initial, double capacity = forever, const std::string& name = "Level");
    // Ends every wait on it (getters first, then putters, each in queue
    // order), scheduling the waiters as a put would; each of those waits
    // answers false and nothing was moved for it.
    ~Level();

    // Not copied: its waiters wait on this very level.
    Level(const Level&) = delete;
    // Not assigned: its waiters wait on this very level.
    Level& operator=(const Level&) = delete;

    // Adds `amount` for the current process, waiting for room for at most
    // maxWait. Answers true when it was added (then waiting getters that now
    // fit are served, first to last, each scheduled at the present time right
    // behind the one served before it, the first right behind the current
    // process, which keeps the processor); false when the limit passed, an
    // interrupt or other reactivation cut the wait short, or the level was
    // destroyed: then nothing was added. An amount below 0, not a number,
    // infinite or above the capacity is refused at once (false), and so is a
    // call from a thread that does not hold the processor of the run in
    // progress. A limit of 0, less or not a number does not wait. Like every
    // waiting operation, put and get clear the interrupt flag as they begin
    // (see Process::interrupted()).
    bool put(double amount, double maxWait = forever);
    // Takes `amount` out, waiting for it for at most maxWait; the same rules.
    bool get(double amount, double maxWait = forever);

    // The amount held now.
    double amount() const { return amount_; }
    // The most that the level holds (see LevelOptions::capacity).
    double capacity() const { return capacity_; }
    // The processes waiting to get, in order of arrival.
    const Head& getters() const { return getters_; }
    // The processes waiting to put, in order of arrival.
    const Head& putters() const { return putters_; }

    // The amount over time, the waiters, waits and requests given up, from
    // creation or the last resetStatistics().
    const ContentStatistics& statistics() const { return statistics_; }
    // Starts the statistics again from now (after a warm-up), keeping the
    // amount and the waiters as they are.
    void resetStatistics() { statistics_.reset(); }

    // The amount, for watchers such as a TimeSeries. It and the numbers of
    // requests waiting to get and to put change as statistics() records.
    Watched& watchContents() { return contentsWatched_; }
    // The number of requests waiting to get, for watchers.
    Watched& watchGetters() { return gettersWatched_; }
    // The number of requests waiting to put, for watchers.
    Watched& watchPutters() { return puttersWatched_; }

private:
    struct Request;
    // The amount that a put can add now.
    double room() const;
    // The amount after adding one that fits the room.
    double filledBy(double amount) const;
    bool request(Head& queue, double amount, double maxWait, const char* what);
    // Serves the waiting requests that fit now, getters and putters in turn,
    // until neither the first getter nor the first putter fits.
    void serveWaiting();
    void contentsChanged()
    {
        statistics_.contentsChanged(amount_);
        contentsWatched_.changed(amount_);
    }
    void queueChanged(bool get)
    {
        if (get)
            gettersWatched_.changed(statistics_.getters().value());
        else
            puttersWatched_.changed(statistics_.putters().value());
    }

    double amount_;
    double capacity_;
    Head getters_;
    Head putters_;
    ContentStatistics statistics_;
    Watched contentsWatched_;
    Watched gettersWatched_;
    Watched puttersWatched_;
};

} // namespace sim
