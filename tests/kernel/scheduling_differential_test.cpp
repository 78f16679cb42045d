// The kernel against a reference model of the sequencing set: a plain vector
// of (time, process) entries that follows the ordering rules directly.
// Several processes take turns issuing random operations (every activation
// form, reactivation, hold, passivate, wait, cancel, the end of a body); after
// each step the process that runs must be the model's first, and the set's
// order, the time, every process's state and every waiting list must agree.

#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "int_indexed_vector.h"
#include "kernel_fixtures.h"
#include "sqs_invariants.h"

namespace sim {
namespace {

using testing::IntIndexedVector;
using testing::ScriptedProcess;
using testing::sequencingSetIsSound;

constexpr int workerCount = 6;
constexpr int headCount = 3;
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
    ReferenceSet model;
    int stepsTaken = 0;
    std::string failure;

    bool finished() const { return stepsLeft_ <= 0 || !failure.empty(); }

    Process* process(int id) { return id == mainId ? static_cast<Process*>(main) : workers[id].get(); }

    // The body of every worker.
    void work(int self)
    {
        while (step(self)) {
        }
    }

    // Compares kernel and model as seen by the running process `self`.
    bool agrees(int self)
    {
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
        auto sound = sequencingSetIsSound();
        if (!sound)
            problem << sound.message();
        if (problem.str().empty())
            return true;
        failure = "after step " + std::to_string(stepsTaken) + ": " + problem.str();
        return false;
    }

private:
    int idOf(Process* p)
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
        switch (pick(20)) {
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

class SchedulingDifferential : public ::testing::TestWithParam<unsigned> {};

TEST_P(SchedulingDifferential, KernelAgreesWithTheReferenceModel)
{
    Driver driver(GetParam(), stepsPerSeed());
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
            // infinite time): bring them all to the present.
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

INSTANTIATE_TEST_SUITE_P(Seeds, SchedulingDifferential, ::testing::Values(1u, 2u, 3u, 20261222u));

} // namespace
} // namespace sim
