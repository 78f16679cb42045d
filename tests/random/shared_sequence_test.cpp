// Processes on different threads draw from one generator sequence.

#include <simulation/main_block.h>
#include <simulation/random_generator.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

struct Draw {
    std::string who;
    int value;
    bool operator==(const Draw&) const = default;
};

TEST(SharedSequence, TwoProcessThreadsTakingTurnsConsumeOneSequence)
{
    std::vector<Draw> draws;
    seedRandom(1);
    runSimulation([&](Simulation& block) {
        auto drawThrice = [&](const std::string& who) {
            return [&draws, who](ScriptedProcess& self) {
                for (int k = 0; k < 3; ++k) {
                    draws.push_back({who, rawRandom()});
                    self.hold(1);
                }
            };
        };
        ScriptedProcess a(drawThrice("a"));
        ScriptedProcess b(drawThrice("b"));
        a.activateAt(0);
        b.activateAt(0.5);
        block.hold(10);
    });
    // The turns alternate a, b, a, ...; with a state per thread each process
    // would start again at 41.
    EXPECT_EQ(draws, (std::vector<Draw>{
        {"a", 41}, {"b", 18467}, {"a", 6334}, {"b", 26500}, {"a", 19169}, {"b", 15724}}));
}

} // namespace
} // namespace sim
