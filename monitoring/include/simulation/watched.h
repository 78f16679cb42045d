#pragma once

#include <simulation/config.h>

// A quantity that a model object keeps (the amount in a level, the items in
// a store, the units in use or the queue of a resource) and that watchers,
// such as a TimeSeries, may follow change by change.

namespace sim {

class Watched;
class TimeSeries;

// Something told of each new value of one watched quantity. A watcher
// watches one quantity at a time; a quantity may have several watchers,
// told in the order in which they began to watch. A watcher and its quantity
// may go in either order: a watcher stops watching as it goes, and a
// quantity that goes leaves its watchers watching nothing.
//
// Like the objects whose quantities it watches, a watcher is used only by the
// running process of their run; it needs no lock. While a watcher is told of
// a value, it may stop watching (or watch another quantity), and the
// watchers after it are still told; no other watcher of that quantity may
// begin or stop watching it then.
class Watcher {
public:
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // The quantity watched now, or none.
    const Watched* watched() const { return watched_; }

protected:
    Watcher() = default;
    ~Watcher();

    // Watches `quantity` from now on, after leaving any other one (watching
    // the one it watches already changes nothing).
    void watch(Watched& quantity);
    // Stops watching; nothing when it watches nothing.
    void unwatch();

    // The quantity took `value` at simulated time `time`. It is told inside
    // the operations of the quantity's object (a put, a grant, a release
    // that serves a queue, also one made by a destructor), which cannot be
    // unwound half-way nor interrupted: an exception let out of here ends
    // the program with a message on standard error naming the time and the
    // exception, and exit status 70, and so does a scheduling or waiting
    // operation made from here (a hold, a wait, an activation, a start), as
    // for a trace sink.
    virtual void valueChanged(double time, double value) = 0;

private:
    friend class Watched;
    // A TimeSeries only takes note of what it is told: a quantity watched by
    // such watchers alone is told without the check for operations made
    // from them, which costs each change a few nanoseconds.
    friend class TimeSeries;
    struct Quiet {};
    explicit Watcher(Quiet)
        : quiet_(true)
    {
    }

    Watched* watched_ = nullptr;
    Watcher* next_ = nullptr;
    bool quiet_ = false;
};

// The quantity's side. Its object reports each new value through changed();
// with no watcher that costs one test of a pointer, and nothing else.
class Watched {
public:
    // The present value of the quantity, read from its object.
    using Reader = double (*)(const void* object);

    Watched(const void* object, Reader read)
        : object_(object)
        , read_(read)
    {
    }
    // Its watchers are left watching nothing.
    ~Watched();

    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    double value() const { return read_(object_); }
    bool hasWatchers() const { return first_ != nullptr; }

    // The object's report of a new value, made at the present simulated time.
    void changed(double value)
    {
        if (first_ != nullptr)
            tell(value);
    }

private:
    friend class Watcher;
    void tell(double value);

    const void* object_;
    Reader read_;
    Watcher* first_ = nullptr;
    // The watchers that are not quiet (see Watcher).
    int acting_ = 0;
};

} // namespace sim
