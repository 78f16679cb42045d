/*
 * Runs the replications of one slice, on one or several threads, and collects a row of figures for
 * each. Workers draw the next index from a shared counter, run that replication as its own
 * simulation, and store the row in the slot of that index, so the order of the rows does not
 * depend on which thread finishes first. The first recorded failure stops further work and is
 * thrown once the workers have ended.
 */
#include <simulation/replications.h>

#include <simulation/random_stream.h>

#include "progress_line.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace sim {

std::uint64_t mixedReplicationSeed(std::uint64_t base, long long replication)
{
    return derivedSeed(base, static_cast<std::uint64_t>(replication));
}

std::pair<long long, long long> sliceBounds(long long replications, Slice slice)
{
    // floor(replications * k / count), formed so that the product cannot
    // overflow for any count below about 3e9.
    auto bound = [&](long long k) {
        return replications / slice.count * k + replications % slice.count * k / slice.count;
    };
    // Neighbouring slices share a bound, so they leave no gap and do not overlap: 10 replications
    // in 3 slices give 0 to 2, 3 to 5 and 6 to 9.
    return {bound(slice.index), bound(slice.index + 1)};
}

namespace {

// Runs one replication as a simulation of its own on the calling thread.
ReplicationRow runOne(const ReplicationPlan& plan, const ReplicationModel& model, long long replication,
                      Figures& figures)
{
    ReplicationRow row;
    row.replication = replication;
    row.seed = plan.seedOf(plan.baseSeed, replication);
    runSimulation([&](Simulation& block) { figures = model(block, row.seed); });
    for (const auto& figure : figures)
        row.values.push_back(figure.second);
    return row;
}

std::vector<std::string> namesOf(const Figures& figures)
{
    std::vector<std::string> names;
    for (const auto& figure : figures)
        names.push_back(figure.first);
    return names;
}

} // namespace

ReplicationRows runReplications(const ReplicationPlan& plan, const ReplicationModel& model)
{
    // Plain variables, not a structured binding: the worker lambda below
    // captures the first replication, which clang 14 cannot do for a binding.
    const auto bounds = sliceBounds(plan.replications, plan.slice);
    const long long first = bounds.first;
    const long long count = bounds.second - bounds.first;

    ReplicationRows result;
    result.replications = plan.replications;
    result.baseSeed = plan.baseSeed;
    // Sized before any thread starts, so that storing a row does not move the others.
    result.rows.resize(static_cast<std::size_t>(count));

    // hardware_concurrency may answer 0 when the number is unknown; one job is used then.
    unsigned jobs = plan.jobs != 0 ? plan.jobs : std::max(1u, std::thread::hardware_concurrency());
    // More threads than replications would find nothing to do: 8 jobs for 3 replications become 3.
    // An empty slice still gets one job, which returns at once.
    jobs = static_cast<unsigned>(std::min<long long>(jobs, std::max<long long>(count, 1)));

    std::atomic<long long> next{0};
    std::atomic<long long> done{0};
    std::mutex lock;
    std::optional<std::vector<std::string>> names;
    std::string failure;
    detail::ProgressLine progress(count, plan.progress);

    auto work = [&] {
        for (;;) {
            long long k = next.fetch_add(1);
            if (k >= count)
                return;
            long long replication = first + k;
            Figures figures;
            try {
                ReplicationRow row = runOne(plan, model, replication, figures);
                std::lock_guard<std::mutex> guard(lock);
                // The replication that gets here first sets the names, and each later one must
                // give the same names in the same order, since values are matched to names by
                // position.
                if (!names)
                    names = namesOf(figures);
                else if (*names != namesOf(figures) && failure.empty())
                    failure = "replication " + std::to_string(replication) + " answered other figures than the others";
                result.rows[static_cast<std::size_t>(k)] = std::move(row);
            } catch (const std::exception& error) {
                std::lock_guard<std::mutex> guard(lock);
                if (failure.empty())
                    failure = "replication " + std::to_string(replication) + " failed: " + error.what();
            }
            long long finished = done.fetch_add(1) + 1;
            std::lock_guard<std::mutex> guard(lock);
            if (!failure.empty()) {
                // Moves the counter to the end, so the other workers find no further index;
                // replications already running are finished first.
                next.store(count);
                return;
            }
            progress.update(finished);
        }
    };

    if (jobs <= 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (unsigned j = 0; j < jobs; ++j)
            pool.emplace_back(work);
        for (auto& thread : pool)
            thread.join();
    }
    // Read without the lock, because the workers have been joined by now.
    if (!failure.empty())
        throw std::runtime_error(failure);
    // An empty slice has no names to give; mergeRows takes them from a part that has rows.
    if (names)
        result.names = *names;
    return result;
}

} // namespace sim
