#include <simulation/replications.h>

#include <simulation/random_stream.h>

#include "fatal_error.h"
#include "host_processors.h"
#include "progress_line.h"
#include "quoted_text.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace sim {

std::uint64_t mixedReplicationSeed(std::uint64_t base, long long replication)
{
    return derivedSeed(base, static_cast<std::uint64_t>(replication));
}

namespace {

// floor(a * b / c) for 0 <= a, 0 <= b <= c, 0 < c: the product in 128 bits,
// so that it is exact for every long long; the result is at most a.
long long scaledDown(long long a, long long b, long long c)
{
    __extension__ using Wide = unsigned __int128;
    return static_cast<long long>(static_cast<Wide>(a) * static_cast<Wide>(b) / static_cast<Wide>(c));
}

} // namespace

std::pair<long long, long long> sliceBounds(long long replications, Slice slice)
{
    if (replications < 0)
        throw std::invalid_argument("sliceBounds: replications must not be negative, not " +
                                    std::to_string(replications));
    if (slice.count < 1 || slice.index < 0 || slice.index >= slice.count)
        throw std::invalid_argument("sliceBounds: slice " + std::to_string(slice.index) + "/" +
                                    std::to_string(slice.count) + " is not one of 0 to count - 1 of 1 or more");
    return {scaledDown(replications, slice.index, slice.count),
            scaledDown(replications, slice.index + 1, slice.count)};
}

namespace {

// "replication 3 (seed 12345)": how every message names a replication.
std::string replicationName(long long replication, std::uint64_t seed)
{
    return "replication " + std::to_string(replication) + " (seed " + std::to_string(seed) + ")";
}

// What an exception says, whatever its type.
std::string describe(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

// What runOne throws when the run ended before the model answered.
struct EndedEarly {};

bool endedEarly(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const EndedEarly&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Labels the simulations of the calling thread while it lives: a run that
// cannot go on ends the program with a message that names the replication.
class RunLabel {
public:
    explicit RunLabel(const std::string& label) { detail::setRunLabel(label); }
    ~RunLabel() { detail::setRunLabel({}); }
    RunLabel(const RunLabel&) = delete;
    RunLabel& operator=(const RunLabel&) = delete;
};

// Runs one replication as a simulation of its own on the calling thread.
// Answers the row, or throws what is wrong: an exception the run let out, or
// EndedEarly when it ended before the model answered its figures (a process
// called stop()).
ReplicationRow runOne(const ReplicationModel& model, long long replication, std::uint64_t seed,
                      const std::string& name, Figures& figures)
{
    ReplicationRow row;
    row.replication = replication;
    row.seed = seed;
    bool answered = false;
    {
        RunLabel label(name);
        runSimulation([&](Simulation& block) {
            figures = model(block, seed);
            answered = true;
        });
    }
    if (!answered)
        throw EndedEarly{};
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

// What is wrong with a replication's figure names, "" when nothing is: a
// name that is empty, or one given twice, leaves the tables without a way to
// tell figures apart.
std::string namesProblem(const std::vector<std::string>& names)
{
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty())
            return "answered figure " + std::to_string(i + 1) + " without a name";
        if (!seen.insert(names[i]).second)
            return "answered figure " + detail::quoted(names[i]) + " twice";
    }
    return "";
}

// How the names of one replication differ from those of another, `other`:
// "figure 2 is \"y\" where replication 0 (seed 5) has \"x\"".
std::string namesDifference(const std::vector<std::string>& names, const std::vector<std::string>& reference,
                            const std::string& other)
{
    std::size_t i = 0;
    while (i < names.size() && i < reference.size() && names[i] == reference[i])
        ++i;
    if (i < names.size() && i < reference.size())
        return "figure " + std::to_string(i + 1) + " is " + detail::quoted(names[i]) + " where " + other + " has " +
               detail::quoted(reference[i]);
    if (i < names.size())
        return std::to_string(names.size()) + " figures where " + other + " has " + std::to_string(reference.size()) +
               " (" + detail::quoted(names[i]) + " besides)";
    return std::to_string(names.size()) + " figures where " + other + " has " + std::to_string(reference.size()) +
           " (no " + detail::quoted(reference[i]) + ")";
}

} // namespace

ReplicationRows runReplications(const ReplicationPlan& plan, const ReplicationModel& model)
{
    if (plan.replications < 1)
        throw std::invalid_argument("runReplications: replications must be 1 or more, not " +
                                    std::to_string(plan.replications));
    if (!plan.seedOf)
        throw std::invalid_argument("runReplications: the plan has no seed rule");
    if (!model)
        throw std::invalid_argument("runReplications: no model");
    // Plain variables, not a structured binding: the worker lambda below
    // captures the first replication, which clang 14 cannot do for a binding.
    const auto bounds = sliceBounds(plan.replications, plan.slice);
    const long long first = bounds.first;
    const long long count = bounds.second - bounds.first;

    ReplicationRows result;
    result.replications = plan.replications;
    result.baseSeed = plan.baseSeed;
    // The lists of figure names the replications answered, each once (one,
    // in a sound experiment), and which one each replication answered.
    constexpr std::size_t noList = static_cast<std::size_t>(-1);
    std::vector<std::vector<std::string>> nameLists;
    std::vector<std::string> listProblems;
    std::vector<std::size_t> listOf;
    try {
        result.rows.resize(static_cast<std::size_t>(count));
        listOf.assign(static_cast<std::size_t>(count), noList);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("runReplications: not enough memory for the rows of " + std::to_string(count) +
                                 " replications");
    }

    unsigned jobs = plan.jobs != 0 ? plan.jobs : detail::availableProcessors();
    jobs = static_cast<unsigned>(std::min<long long>(jobs, std::max<long long>(count, 1)));

    std::atomic<long long> next{0};
    std::atomic<long long> done{0};
    std::mutex lock;
    // The first failure in order of replication number, so that the message
    // does not depend on which thread came first.
    long long failedReplication = -1;
    std::string failure;
    detail::ProgressLine progress(count, plan.progress);

    auto fail = [&](long long replication, std::string message) {
        if (failedReplication < 0 || replication < failedReplication) {
            failedReplication = replication;
            failure = std::move(message);
        }
    };

    auto work = [&] {
        for (;;) {
            long long k = next.fetch_add(1);
            if (k >= count)
                return;
            long long replication = first + k;
            std::string name;
            Figures figures;
            bool stop = false;
            try {
                name = "replication " + std::to_string(replication);
                std::uint64_t seed = plan.seedOf(plan.baseSeed, replication);
                name = replicationName(replication, seed);
                ReplicationRow row = runOne(model, replication, seed, name, figures);
                std::vector<std::string> answered = namesOf(figures);
                std::lock_guard<std::mutex> guard(lock);
                auto list = std::find(nameLists.begin(), nameLists.end(), answered);
                if (list == nameLists.end()) {
                    listProblems.push_back(namesProblem(answered));
                    nameLists.push_back(std::move(answered));
                    list = nameLists.end() - 1;
                }
                std::size_t index = static_cast<std::size_t>(list - nameLists.begin());
                listOf[static_cast<std::size_t>(k)] = index;
                result.rows[static_cast<std::size_t>(k)] = std::move(row);
                if (!listProblems[index].empty())
                    fail(replication, name + " " + listProblems[index]);
                // Two lists: some replication differs from the first one. The
                // ones started go on, so that every replication below the
                // last one started has answered and the lowest that differs
                // is found, whatever the order they ended in.
                stop = nameLists.size() > 1;
            } catch (...) {
                // Building the message needs memory, which may be what ran
                // out: then a short text that needs none stands for it.
                std::string message;
                try {
                    message = name + (endedEarly(std::current_exception())
                                          ? " ended (a process called stop()) before its model answered its figures"
                                          : " failed: " + describe(std::current_exception()));
                } catch (...) {
                    message = "out of memory";
                }
                std::lock_guard<std::mutex> guard(lock);
                fail(replication, std::move(message));
            }
            long long finished = done.fetch_add(1) + 1;
            std::lock_guard<std::mutex> guard(lock);
            if (!failure.empty() || stop) {
                next.store(count);
                return;
            }
            progress.update(finished);
        }
    };

    // As many host threads as asked for, or as the system gives: the ones it
    // refuses are left out, and with none the calling thread does the work.
    std::vector<std::thread> pool;
    if (jobs > 1) {
        pool.reserve(jobs);
        for (unsigned j = 0; j < jobs; ++j) {
            try {
                pool.emplace_back(work);
            } catch (const std::exception&) {
                // std::system_error when the system has no thread to give, or
                // std::bad_alloc for the thread's state.
                break;
            }
        }
    }
    if (pool.empty())
        work();
    for (auto& thread : pool)
        thread.join();
    // Every replication must answer the names of the slice's first one; the
    // lowest that does not is named (with a lower failure, that one is).
    if (count > 0 && listOf[0] != noList) {
        const std::vector<std::string>& reference = nameLists[listOf[0]];
        for (std::size_t k = 1; k < listOf.size(); ++k) {
            if (listOf[k] == noList || listOf[k] == listOf[0])
                continue;
            const ReplicationRow& row = result.rows[k];
            fail(row.replication, replicationName(row.replication, row.seed) +
                                      " answered other figures than the first one: " +
                                      namesDifference(nameLists[listOf[k]], reference,
                                                      replicationName(first, result.rows[0].seed)));
            break;
        }
        result.names = reference;
    }
    if (!failure.empty())
        throw std::runtime_error(failure);
    return result;
}

} // namespace sim
