// Nothing is lost or counted twice: many processes put into and get from a
// store, a level and a preemptive priority resource with random limits,
// while another interrupts them at random. Every item put is got exactly
// once or is still stored, the level's amount is what was put minus what was
// got, and the resource's units are all either free or held, at every step.

#include <simulation/level.h>
#include <simulation/main_block.h>
#include <simulation/priority_resource.h>
#include <simulation/sequencing_set.h>
#include <simulation/store.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

constexpr int workerCount = 12;
constexpr int stepsPerWorker = 300;
constexpr int resourceUnits = 3;

struct Books {
    std::map<int, int> timesGot; // item -> how often some get answered it
    std::vector<int> put;        // items that went in
    double levelIn = 5; // the level starts with 5
    double levelOut = 0;
    std::string failure;
    int steps = 0;

    // The level's balance is checked only at the end: an amount is moved
    // when a waiting request is served, and booked by its process only when
    // that process runs again.
    void check(const std::string& where, const Store<int>& store, const Level& level, const PriorityResource& r,
        const std::vector<std::unique_ptr<ScriptedProcess>>& workers, bool balance)
    {
        if (!failure.empty())
            return;
        int held = 0;
        for (const auto& w : workers)
            held += r.held(*w);
        std::ostringstream problem;
        if (held + r.available() != resourceUnits)
            problem << held << " units held and " << r.available() << " free; ";
        if ((balance && std::abs(level.amount() - (levelIn - levelOut)) > 1e-9) || level.amount() < 0 ||
            level.amount() > level.capacity())
            problem << "level at " << level.amount() << "; ";
        if (store.size() > store.capacity())
            problem << "store over its capacity; ";
        if (!problem.str().empty())
            failure = where + ": " + problem.str();
    }
};

class Conservation : public ::testing::TestWithParam<unsigned> {};

TEST_P(Conservation, NothingIsLostOrCountedTwice)
{
    std::mt19937 random(GetParam());
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Limits that make every outcome likely: none, short, long, and rarely
    // none at all (such a waiter may wait to the end).
    auto anyLimit = [&]() {
        static const double limits[] = {0, 0.5, 1, 2, 5, 20};
        return pick(100) == 0 ? forever : limits[pick(6)];
    };
    Books books;
    int nextItem = 0;

    runSimulation([&](Simulation& main) {
        Store<int> store(3);
        Level level({.capacity = 10, .initial = 5});
        PriorityResource resource(resourceUnits, true);
        std::vector<std::unique_ptr<ScriptedProcess>> workers;
        for (int id = 0; id < workerCount; ++id) {
            workers.push_back(std::make_unique<ScriptedProcess>([&](ScriptedProcess& self) {
                for (int step = 0; step < stepsPerWorker && books.failure.empty(); ++step) {
                    std::ostringstream where;
                    where << self.getName() << " step " << step;
                    switch (pick(6)) {
                    case 0: {
                        int item = nextItem++;
                        if (store.put(item, anyLimit()))
                            books.put.push_back(item);
                        break;
                    }
                    case 1: {
                        auto item = store.get(anyLimit(), pick(2) == 0 ? Store<int>::Filter{} : [](const int& i) {
                            return i % 2 == 0;
                        });
                        if (item)
                            ++books.timesGot[*item];
                        break;
                    }
                    case 2: {
                        double amount = 1 + pick(6);
                        if (level.put(amount, anyLimit()))
                            books.levelIn += amount;
                        break;
                    }
                    case 3: {
                        double amount = 1 + pick(6);
                        if (level.get(amount, anyLimit()))
                            books.levelOut += amount;
                        break;
                    }
                    case 4: {
                        if (resource.acquire(1 + pick(2), Priority{pick(3)}, anyLimit())) {
                            self.holdInterruptibly(pick(3));
                            resource.release(resourceUnits);
                        }
                        break;
                    }
                    default:
                        self.hold(0.5 * pick(4));
                        break;
                    }
                    ++books.steps;
                    books.check(where.str(), store, level, resource, workers, false);
                }
            }));
            std::string name = "w";
            name += std::to_string(id);
            workers.back()->setName(name);
            workers.back()->activateAt(0);
        }
        ScriptedProcess disruptor([&](ScriptedProcess& self) {
            while (time() < 2000) {
                self.hold(0.25 + 0.25 * pick(4));
                workers[static_cast<std::size_t>(pick(workerCount))]->interrupt(1);
            }
        });
        disruptor.activateAt(0);
        // Time enough for every worker to finish its steps or to be left
        // waiting without a limit.
        main.hold(5000);
        books.check("at the end", store, level, resource, workers, true);
        for (int item : store.items())
            ++books.timesGot[item];
        workers.clear();
    });

    EXPECT_EQ(books.failure, "");
    EXPECT_GT(books.put.size(), 100u) << "too few puts to show much";
    EXPECT_GT(books.steps, workerCount * stepsPerWorker / 2) << "too many workers were left waiting";
    for (int item : books.put)
        EXPECT_EQ(books.timesGot[item], 1) << "item " << item;
    EXPECT_EQ(books.timesGot.size(), books.put.size()) << "an item that was never put came out";
}

INSTANTIATE_TEST_SUITE_P(Seeds, Conservation, ::testing::Values(1u, 2u, 3u));

} // namespace
} // namespace sim
