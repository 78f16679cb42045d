// The kernel against a reference model of the sequencing set: a plain vector
// of (time, process) entries that follows the ordering rules directly.
// Several processes take turns issuing random operations (every activation
// form, reactivation, hold, passivate, wait, cancel, the end of a body,
// interrupts, waits with a limit on events that others trigger and reset,
// acquire with and without a limit and release of a counted resource); after each step
// the process that runs must be the model's first, and the set's order, the
// time, every process's state and interrupt flag, every waiting list, every
// event's queue and the resource's units and queue must agree, and each wait
// must answer what the model says.

#include <simulation/event.h>
#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/resource.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "int_indexed_vector.h"
#include "kernel_fixtures.h"
#include "sequencing_index.h"
#include "sqs_invariants.h"

namespace sim {
namespace {

using testing::IntIndexedVector;
using testing::ScriptedProcess;
using testing::sequencingSetIsSound;

constexpr int workerCount = 6;
constexpr int headCount = 3;
constexpr int eventCount = 2;
constexpr int mainId = workerCount; // the main block's id in the model
constexpr double sentinelTime = 1e9;

// The reference: entries in set order, each with a serial number so that a
// reactivation can remove exactly the old entry after placing the new one.
class ReferenceSet {
public:
    struct Entry {
        double time;
        int id;
        long serial;
    };

    const std::vector<Entry>& entries() const { return entries_; }
    int first() const { return entries_.empty() ? -1 : entries_.front().id; }
    double now() const { return entries_.empty() ? 0.0 : entries_.front().time; }
    bool scheduled(int id) const { return find(id) != entries_.end(); }
    bool terminated(int id) const { return terminated_[id]; }
    bool inHead(int id, int head) const
    {
        return std::find(heads_[head].begin(), heads_[head].end(), id) != heads_[head].end();
    }
    const std::vector<int>& head(int h) const { return heads_[h]; }

    void activate(int x, bool reactivate, ActivationKind kind, double t, int other, bool prior)
    {
        if (terminated_[x])
            return;
        auto old = find(x);
        if (old != entries_.end() && !reactivate)
            return;
        long oldSerial = old == entries_.end() ? -1 : old->serial;
        double present = now();
        switch (kind) {
        case direct:
            rank({present, x, nextSerial_++}, true);
            break;
        case delay:
            t = present + t;
            [[fallthrough]];
        case at:
            if (!(t >= present))
                t = present;
            rank({t, x, nextSerial_++}, prior);
            break;
        case before:
        case after: {
            auto place = other < 0 ? entries_.end() : find(other);
            if (place != entries_.end()) {
                Entry entry{place->time, x, nextSerial_++};
                entries_.insert(kind == before ? place : place + 1, entry);
            }
            break;
        }
        }
        if (reactivate && oldSerial >= 0)
            entries_.erase(std::find_if(entries_.begin(), entries_.end(),
                [&](const Entry& e) { return e.serial == oldSerial; }));
    }

    void hold(int x, double t)
    {
        if (first() != x || !(t > 0))
            return;
        interrupted_[x] = false;
        entries_.front().time += t;
        if (entries_.size() > 1 && entries_[1].time <= entries_.front().time) {
            Entry entry = entries_.front();
            entries_.erase(entries_.begin());
            rank(entry, false);
        }
    }

    void passivate(int x)
    {
        if (first() == x)
            entries_.erase(entries_.begin());
    }

    void wait(int x, int h)
    {
        if (first() != x)
            return;
        leaveHeads(x);
        heads_[h].push_back(x);
        passivate(x);
    }

    void cancel(int through, int x)
    {
        if (x == first()) {
            passivate(through);
            return;
        }
        auto entry = find(x);
        if (entry != entries_.end())
            entries_.erase(entry);
    }

    void endOfBody(int x)
    {
        auto entry = find(x);
        if (entry != entries_.end())
            entries_.erase(entry);
        terminated_[x] = true;
    }

    // Interrupts: the flag, and a reactivation at the present time unless
    // the process is due now already.
    bool interrupted(int x) const { return interrupted_[x]; }
    void start(int x) { started_[x] = true; }
    void interrupt(int x)
    {
        if (terminated_[x] || !started_[x] || x == first())
            return;
        interrupted_[x] = true;
        auto entry = find(x);
        if (entry == entries_.end() || entry->time != now())
            activate(x, true, at, now(), -1, false);
    }

    // Events: triggered or not, and their queues. A waiter leaves a queue
    // when a trigger takes it out, or when it runs again.
    bool triggered(int e) const { return triggered_[e]; }
    const std::vector<int>& eventQueue(int e) const { return eventQueues_[e]; }
    // The current process x waits for the first of the events es with the
    // limit d. Answers the position it answers at once (-1 for a limit that
    // does not wait), or -2 when it suspends.
    int waitForAny(int x, const std::vector<int>& es, double d)
    {
        // Every wait begins by forgetting an earlier interrupt, also one
        // that answers at once.
        interrupted_[x] = false;
        wokenBy_[x] = -1;
        for (std::size_t i = 0; i < es.size(); ++i)
            if (triggered_[es[i]])
                return static_cast<int>(i);
        if (!(d > 0))
            return -1;
        for (int e : es)
            eventQueues_[e].push_back(x);
        if (std::isinf(d))
            passivate(x);
        else
            activate(x, true, delay, d, -1, false);
        return -2;
    }
    // What the wait of x answers when it runs again; it leaves every queue.
    int endOfWait(int x, const std::vector<int>& es)
    {
        for (int e : es) {
            auto& q = eventQueues_[e];
            q.erase(std::remove(q.begin(), q.end(), x), q.end());
        }
        for (std::size_t i = 0; i < es.size(); ++i)
            if (es[i] == wokenBy_[x])
                return static_cast<int>(i);
        return -1;
    }
    // The first trigger that reaches a waiter wakes it; later ones only take
    // it out of their queues.
    void trigger(int e)
    {
        if (triggered_[e])
            return;
        triggered_[e] = true;
        int place = first();
        for (int w : eventQueues_[e]) {
            if (wokenBy_[w] >= 0)
                continue;
            wokenBy_[w] = e;
            activate(w, true, after, 0, place, false);
            place = w;
        }
        eventQueues_[e].clear();
    }
    void reset(int e) { triggered_[e] = false; }

    // A counted resource, acquire with a limit and the plain acquire (an
    // infinite limit that nothing ends but the units). The kernel's acquire
    // loops inside itself (woken, it tests, and may queue again), so the
    // model takes each waiter's next turn of that loop whenever the waiter
    // is first, that is, when it runs.
    int available() const { return available_; }
    const std::vector<int>& resourceQueue() const { return resourceQueue_; }
    // Answers true or false when the acquire is over at once, or nothing
    // while x waits.
    std::optional<bool> acquire(int x, int n, double limit, bool plain)
    {
        interrupted_[x] = false;
        if (available_ >= n) {
            available_ -= n;
            return true;
        }
        if (!(limit > 0))
            return false;
        acquiring_[x] = Acquire{n, now() + limit, plain, std::nullopt};
        queueForUnits(x);
        settle();
        return acquiring_[x]->answer;
    }
    // The answer of x's acquire once it is over; the acquire is then done.
    std::optional<bool> answerOf(int x)
    {
        settle();
        std::optional<bool> answer = acquiring_[x] ? acquiring_[x]->answer : std::nullopt;
        if (answer)
            acquiring_[x].reset();
        return answer;
    }
    void release(int n)
    {
        available_ += n;
        int place = first();
        for (int w : resourceQueue_) {
            // A waiter with a limit has its notice at the deadline, which the
            // wake-up replaces; a plain waiter keeps any notice it has.
            const bool limited = !acquiring_[w] || !acquiring_[w]->plain;
            if (place >= 0) {
                activate(w, limited, after, 0, place, false);
                place = nextAfter(place);
            } else {
                activate(w, limited, at, now(), -1, false);
            }
        }
        resourceQueue_.clear();
    }
    // Runs the acquire loop of every waiter that is first, in turn.
    void settle()
    {
        for (;;) {
            int x = first();
            if (x < 0 || !acquiring_[x] || acquiring_[x]->answer)
                return;
            Acquire& a = *acquiring_[x];
            auto inQueue = std::find(resourceQueue_.begin(), resourceQueue_.end(), x);
            if (a.plain) {
                // Woken by anything: out of the queue, and the test again.
                if (inQueue != resourceQueue_.end())
                    resourceQueue_.erase(inQueue);
                if (available_ >= a.units) {
                    available_ -= a.units;
                    a.answer = true;
                } else {
                    queueForUnits(x);
                }
            } else if (inQueue != resourceQueue_.end()) {
                resourceQueue_.erase(inQueue);
                a.answer = false;
            } else if (interrupted_[x]) {
                a.answer = false;
            } else if (available_ >= a.units) {
                available_ -= a.units;
                a.answer = true;
            } else if (!(now() < a.deadline)) {
                a.answer = false;
            } else {
                queueForUnits(x);
            }
        }
    }

    void leaveHeads(int x)
    {
        for (auto& h : heads_)
            h.erase(std::remove(h.begin(), h.end(), x), h.end());
    }

private:
    std::vector<Entry>::const_iterator find(int id) const
    {
        return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
    }
    std::vector<Entry>::iterator find(int id)
    {
        return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
    }
    void rank(Entry entry, bool prior)
    {
        auto place = entries_.begin();
        while (place != entries_.end() && place->time < entry.time)
            ++place;
        if (!prior) {
            while (place != entries_.end() && place->time == entry.time)
                ++place;
        }
        entries_.insert(place, entry);
    }

    std::vector<Entry> entries_;
    IntIndexedVector<bool> terminated_ = IntIndexedVector<bool>(workerCount + 1, false);
    IntIndexedVector<std::vector<int>> heads_ = IntIndexedVector<std::vector<int>>(headCount);
    IntIndexedVector<bool> started_ = IntIndexedVector<bool>(workerCount + 1, false);
    IntIndexedVector<bool> interrupted_ = IntIndexedVector<bool>(workerCount + 1, false);
    IntIndexedVector<int> wokenBy_ = IntIndexedVector<int>(workerCount + 1, -1);

    struct Acquire {
        int units;
        double deadline;
        // Without a limit: neither an interrupt nor a wake-up by any other
        // activation ends it.
        bool plain;
        std::optional<bool> answer;
    };
    // A process is in one list at a time: queuing takes it out of a head.
    void queueForUnits(int x)
    {
        leaveHeads(x);
        resourceQueue_.push_back(x);
        const Acquire& a = *acquiring_[x];
        if (std::isinf(a.deadline))
            passivate(x);
        else
            activate(x, true, at, a.deadline, -1, false);
    }
    int nextAfter(int id) const
    {
        auto entry = find(id);
        return entry == entries_.end() || entry + 1 == entries_.end() ? -1 : (entry + 1)->id;
    }
    int available_ = 1;
    std::vector<int> resourceQueue_;
    IntIndexedVector<std::optional<Acquire>> acquiring_ = IntIndexedVector<std::optional<Acquire>>(workerCount + 1);
    IntIndexedVector<bool> triggered_ = IntIndexedVector<bool>(eventCount, false);
    IntIndexedVector<std::vector<int>> eventQueues_ = IntIndexedVector<std::vector<int>>(eventCount);
    long nextSerial_ = 0;
};

// Drives the workers: each step is taken by the process that runs, which
// first checks that the kernel agrees with the model, then draws an operation,
// applies it to the model and performs it on the kernel.
class Driver {
public:
    Driver(unsigned seed, int steps)
        : random_(seed)
        , stepsLeft_(steps)
    {
    }

    IntIndexedVector<std::unique_ptr<ScriptedProcess>> workers;
    Simulation* main = nullptr;
    Head heads[headCount];
    Event events[eventCount];
    Resource units{1};
    ReferenceSet model;
    int stepsTaken = 0;
    std::string failure;

    bool finished() const { return stepsLeft_ <= 0 || !failure.empty(); }

    Process* process(int id) { return id == mainId ? static_cast<Process*>(main) : workers[id].get(); }

    // The body of every worker.
    void work(int self)
    {
        model.start(self);
        while (step(self)) {
        }
    }

    // Compares kernel and model as seen by the running process `self`.
    bool agrees(int self)
    {
        model.settle();
        std::ostringstream problem;
        if (model.first() != self)
            problem << "process " << self << " runs but the model's first is " << model.first() << "; ";
        if (time() != model.now() && !(std::isnan(time()) && std::isnan(model.now())))
            problem << "time " << time() << " but the model's is " << model.now() << "; ";
        std::vector<std::pair<double, int>> kernelOrder;
        for (Link* l = first(SQS); l != nullptr; l = l->suc()) {
            auto* notice = static_cast<EventNotice*>(l);
            kernelOrder.emplace_back(notice->evtime(), idOf(notice->proc()));
        }
        std::vector<std::pair<double, int>> modelOrder;
        for (const auto& entry : model.entries())
            modelOrder.emplace_back(entry.time, entry.id);
        if (kernelOrder != modelOrder)
            problem << "set " << describe(kernelOrder) << " but the model's is " << describe(modelOrder) << "; ";
        for (int id = 0; id <= workerCount; ++id) {
            Process* p = process(id);
            if (p->idle() == model.scheduled(id))
                problem << "process " << id << " idle " << p->idle() << "; ";
            if (p->isTerminated() != model.terminated(id))
                problem << "process " << id << " terminated " << p->isTerminated() << "; ";
            if (p->interrupted() != model.interrupted(id))
                problem << "process " << id << " interrupted " << p->interrupted() << "; ";
        }
        for (int h = 0; h < headCount; ++h) {
            std::vector<int> members;
            for (Link* l = heads[h].first(); l != nullptr; l = l->suc())
                members.push_back(idOf(static_cast<Process*>(l)));
            if (members != model.head(h))
                problem << "head " << h << " differs; ";
            std::string content;
            for (int id : model.head(h))
                content += (content.empty() ? "" : " | ") + process(id)->getName();
            if (heads[h].content() != content)
                problem << "head " << h << " content '" << heads[h].content() << "'; ";
        }
        for (int e = 0; e < eventCount; ++e) {
            std::vector<int> members;
            for (const Link* l = events[e].waiting().first(); l != nullptr; l = l->suc())
                members.push_back(idOf(&static_cast<const detail::WaitEntry*>(l)->record.process));
            if (members != model.eventQueue(e))
                problem << "event " << e << " queue differs; ";
            if (events[e].triggered() != model.triggered(e))
                problem << "event " << e << " triggered " << events[e].triggered() << "; ";
        }
        if (units.available() != model.available())
            problem << "resource has " << units.available() << " free; ";
        std::vector<int> queued;
        for (const Link* l = units.waiting().first(); l != nullptr; l = l->suc())
            queued.push_back(idOf(static_cast<const Process*>(l)));
        if (queued != model.resourceQueue())
            problem << "resource queue differs; ";
        auto sound = sequencingSetIsSound();
        if (!sound)
            problem << sound.message();
        if (problem.str().empty())
            return true;
        failure = "after step " + std::to_string(stepsTaken) + ": " + problem.str();
        return false;
    }

private:
    int idOf(const Process* p)
    {
        if (p == main)
            return mainId;
        for (int id = 0; id < workerCount; ++id)
            if (workers[id].get() == p)
                return id;
        return -1;
    }

    static std::string describe(const std::vector<std::pair<double, int>>& order)
    {
        std::ostringstream text;
        for (auto [t, id] : order)
            text << id << "@" << t << " ";
        return text.str();
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    int anyWorker() { return pick(workerCount); }
    // Another process to link beside: any worker, the main block or none.
    int anyOther()
    {
        int choice = pick(workerCount + 2);
        return choice < workerCount ? choice : choice == workerCount ? mainId : -1;
    }

    // Durations and times that make ties likely, with zero, negative values,
    // values that are not numbers and, rarely, infinity.
    double anyDuration()
    {
        static const double durations[] = {1, 1, 2, 0.5, 3, 0, -1, std::numeric_limits<double>::quiet_NaN()};
        if (pick(200) == 0)
            return std::numeric_limits<double>::infinity();
        return durations[pick(std::size(durations))];
    }
    double anyTime() { return std::floor(model.now()) + anyDuration(); }

    // One step of the running worker; false when its body is to end. The main
    // block's notice far ahead keeps the set from ever becoming empty.
    bool step(int self)
    {
        ++stepsTaken;
        if (finished() || !agrees(self) || --stepsLeft_ <= 0) {
            // Hand the processor back to the main block, which ends the run.
            model.activate(mainId, true, direct, 0, -1, false);
            main->reactivateNow();
            return true;
        }
        Process& me = *workers[self];
        switch (pick(26)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            double t = anyDuration();
            model.hold(self, t);
            me.hold(t);
            break;
        }
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 11:
        case 12: {
            int target = anyWorker();
            bool reactivate = pick(3) == 0;
            auto kind = static_cast<ActivationKind>(pick(5));
            double t = kind == at ? anyTime() : anyDuration();
            int other = anyOther();
            bool prior = pick(2) == 0;
            model.activate(target, reactivate, kind, t, other, prior);
            workers[target]->activate(reactivate, kind, t, other < 0 ? nullptr : process(other), prior);
            break;
        }
        case 10: {
            model.passivate(self);
            me.passivate();
            break;
        }
        case 13:
        case 14: {
            int h = pick(headCount);
            model.wait(self, h);
            me.wait(&heads[h]);
            break;
        }
        case 15: {
            int target = pick(2) == 0 ? self : anyWorker();
            model.cancel(self, target);
            me.cancel(workers[target].get());
            break;
        }
        case 16: {
            // Operations on another process, which change nothing.
            Process& other = *workers[anyWorker()];
            if (&other != &me) {
                other.hold(1);
                other.passivate();
                other.wait(&heads[0]);
            }
            break;
        }
        case 17: {
            // Let a waiting process out of its list.
            int h = pick(headCount);
            if (Link* l = heads[h].first()) {
                int id = idOf(static_cast<Process*>(l));
                model.leaveHeads(id);
                l->out();
            }
            break;
        }
        case 18: {
            // The end of the body, rarely, and for half of the workers at most
            // so that the others keep the run going.
            if (pick(10) == 0 && ++ended_ <= workerCount / 2) {
                model.endOfBody(self);
                model.leaveHeads(self);
                me.out();
                return false;
            }
            break;
        }
        case 19: {
            int target = anyWorker();
            model.interrupt(target);
            workers[target]->interrupt(pick(5));
            break;
        }
        case 20:
        case 21: {
            // A wait with a limit (now and then none, or one that does not
            // wait) on one event or the first of two; the answer must be the
            // model's.
            static const std::vector<int> choices[] = {{0}, {1}, {0, 1}, {1, 0}};
            const std::vector<int>& es = choices[pick(4)];
            double limit = pick(8) == 0 ? forever : anyDuration();
            int expected = model.waitForAny(self, es, limit);
            std::vector<Event*> waited;
            for (int e : es)
                waited.push_back(&events[e]);
            int answer = waitAnyOf(waited, limit);
            if (expected == -2)
                expected = model.endOfWait(self, es);
            if (answer != expected)
                failure = "after step " + std::to_string(stepsTaken) + ": the wait of " + std::to_string(self) +
                    " answered " + std::to_string(answer) + ", the model " + std::to_string(expected);
            break;
        }
        case 22: {
            int e = pick(eventCount);
            model.trigger(e);
            events[e].trigger();
            break;
        }
        case 24: {
            int n = 1 + pick(2);
            // Now and then the plain acquire, which returns only with the units.
            const bool plain = pick(4) == 0;
            double limit = plain || pick(10) == 0 ? forever : anyDuration();
            std::optional<bool> expected = model.acquire(self, n, limit, plain);
            bool got = true;
            if (plain)
                units.acquire(n);
            else
                got = units.acquire(n, limit);
            if (!expected)
                expected = model.answerOf(self);
            else
                model.answerOf(self);
            if (!expected || got != *expected)
                failure = "after step " + std::to_string(stepsTaken) + ": the acquire of " + std::to_string(self) +
                    " answered " + (got ? "true" : "false");
            break;
        }
        case 25: {
            int n = pick(3);
            model.release(n);
            units.release(n);
            break;
        }
        case 23: {
            int e = pick(eventCount);
            model.reset(e);
            events[e].reset();
            break;
        }
        default:
            break;
        }
        return true;
    }

    std::mt19937 random_;
    int stepsLeft_;
    int ended_ = 0;
};

int stepsPerSeed()
{
    // A longer soak can be asked for through the environment.
    if (const char* text = std::getenv("SIMULATION_DIFFERENTIAL_STEPS"))
        return std::max(1, std::atoi(text));
    return 3000;
}

// A set this small is scanned, not indexed; each seed also runs with the
// index kept at every size, so that the index meets every operation too, and
// checked against the set after every change, so that a wrong entry shows
// where it is made.
struct DifferentialCase {
    unsigned seed;
    bool indexed;
    friend void PrintTo(const DifferentialCase& c, std::ostream* out)
    {
        *out << "seed " << c.seed << (c.indexed ? ", indexed" : ", scanned");
    }
};

class SchedulingDifferential : public ::testing::TestWithParam<DifferentialCase> {
protected:
    SchedulingDifferential()
    {
        detail::indexEverySetForTesting(GetParam().indexed);
        detail::checkIndexForTesting(GetParam().indexed);
    }
    ~SchedulingDifferential() override
    {
        detail::indexEverySetForTesting(false);
        detail::checkIndexForTesting(false);
    }
};

TEST_P(SchedulingDifferential, KernelAgreesWithTheReferenceModel)
{
    Driver driver(GetParam().seed, stepsPerSeed());
    runSimulation([&](Simulation& main) {
        driver.main = &main;
        driver.model.activate(mainId, false, direct, 0, -1, false);
        for (int id = 0; id < workerCount; ++id) {
            driver.workers.push_back(std::make_unique<ScriptedProcess>([&driver, id](ScriptedProcess&) {
                driver.work(id);
            }));
            std::string name = "w";
            name += std::to_string(id);
            driver.workers.back()->setName(name);
        }
        for (int id = 0; id < workerCount; ++id) {
            driver.model.activate(id, false, at, 0, -1, false);
            driver.workers[id]->activateAt(0);
        }
        // The main block holds far ahead and runs again when a worker hands it
        // the processor at the end of the steps, or when no worker is left
        // before it; then it brings the workers back and goes on.
        for (;;) {
            driver.model.hold(mainId, sentinelTime);
            main.hold(sentinelTime);
            if (!driver.agrees(mainId) || driver.finished())
                break;
            // Every worker still alive is idle or beyond the sentinel (at an
            // infinite time): bring them all to the present. A plain acquire
            // returns only with units: those waiting for some get them.
            if (!driver.model.resourceQueue().empty()) {
                driver.model.release(2);
                driver.units.release(2);
            }
            bool woken = false;
            for (int id = 0; id < workerCount; ++id) {
                if (!driver.workers[id]->isTerminated()) {
                    driver.model.activate(id, true, at, time(), -1, false);
                    driver.workers[id]->reactivateAt(time());
                    woken = true;
                }
            }
            if (!woken)
                break;
        }
        for (auto& worker : driver.workers)
            worker->out();
        driver.workers.clear();
    });
    EXPECT_EQ(driver.failure, "");
    EXPECT_GT(driver.stepsTaken, stepsPerSeed() / 2) << "the run ended too early to show much";
}

INSTANTIATE_TEST_SUITE_P(Seeds, SchedulingDifferential,
    ::testing::ValuesIn([] {
        std::vector<DifferentialCase> cases;
        for (bool indexed : {false, true})
            for (unsigned seed : {1u, 2u, 3u, 20261222u})
                cases.push_back({seed, indexed});
        return cases;
    }()),
    [](const ::testing::TestParamInfo<DifferentialCase>& row) {
        return std::to_string(row.param.seed) + (row.param.indexed ? "_indexed" : "_scanned");
    });

} // namespace
} // namespace sim
