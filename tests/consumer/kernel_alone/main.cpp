// A model that needs the kernel alone: two processes taking turns in
// simulated time, each noting its turns in a list. It is linked with the
// objects of the lists and the kernel only (tests/consumer/CMakeLists.txt),
// so it builds only while neither part needs one above it (the waiting
// objects, the statistics, the experiment layer with CLI11 and JSON).
// It answers through its exit status, and prints what it saw.

#include <simulation/head.h>
#include <simulation/link.h>
#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// One turn of a clock: its label and the time it came.
class Turn : public sim::Link {
public:
    Turn(std::string label, double at)
        : label_(std::move(label))
        , at_(at)
    {
    }
    std::string text() const { return std::to_string(static_cast<int>(at_)) + " " + label_; }

private:
    std::string label_;
    double at_;
};

class Clock : public sim::Process {
public:
    Clock(std::string label, double period, sim::Head& turns, std::vector<std::unique_ptr<Turn>>& store)
        : label_(std::move(label))
        , period_(period)
        , turns_(turns)
        , store_(store)
    {
    }

    void actions() override
    {
        for (;;) {
            store_.push_back(std::make_unique<Turn>(label_, sim::time()));
            store_.back()->into(&turns_);
            hold(period_);
        }
    }

private:
    std::string label_;
    double period_;
    sim::Head& turns_;
    std::vector<std::unique_ptr<Turn>>& store_;
};

} // namespace

int main()
{
    std::vector<std::unique_ptr<Turn>> store;
    sim::Head turns;
    std::string seen;
    int status = sim::runSimulation([&](sim::Simulation& block) {
        Clock fast("fast", 2.0, turns, store);
        Clock slow("slow", 3.0, turns, store);
        fast.activateAt(0);
        slow.activateAt(0);
        block.hold(7);
        for (const sim::Link* turn = turns.first(); turn != nullptr; turn = turn->suc())
            seen += static_cast<const Turn*>(turn)->text() + ", ";
        seen += std::to_string(turns.cardinal()) + " turns by " + std::to_string(static_cast<int>(sim::time()));
    });
    // At 6 both are due: the slow clock's notice, made at 3, came before
    // the fast one's, made at 4.
    const std::string expected = "0 fast, 0 slow, 2 fast, 3 slow, 4 fast, 6 slow, 6 fast, 7 turns by 7";
    turns.clear();
    std::printf("kernel alone: %s\n", seen.c_str());
    if (seen != expected)
        std::printf("kernel alone: expected %s\n", expected.c_str());
    return status == 0 && seen == expected ? 0 : 1;
}
