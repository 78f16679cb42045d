// The count of free units: requests and returns of any sign, the ends of the
// range of int, and a busy model in which every unit taken comes back.

#include <simulation/main_block.h>
#include <simulation/resource.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "case_name.h"
#include "resource_fixtures.h"

namespace sim {
namespace {

using namespace sim::testing;

// Each case needs no run: free units are taken without the kernel, and a
// release with nobody waiting only changes the count.
struct CountCase {
    const char* name;
    int count;
    std::function<void(Resource&)> operations;
    int expected;
    friend void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }
};

class ResourceCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ResourceCount, EndsWithTheExpectedFreeUnits)
{
    Resource r(GetParam().count);
    GetParam().operations(r);
    EXPECT_EQ(r.available(), GetParam().expected);
    EXPECT_TRUE(r.waiting().empty());
}

const CountCase countCases[] = {
    {"all_units_taken", 5, [](Resource& r) { r.acquire(5); }, 0},
    {"a_request_of_zero_with_none_free", 0, [](Resource& r) { r.acquire(0); }, 0},
    {"a_negative_request_adds_units", 3, [](Resource& r) { r.acquire(-2); }, 5},
    {"a_negative_return_takes_units_away", 3, [](Resource& r) { r.release(-5); }, -2},
    {"returns_above_the_starting_count", 2, [](Resource& r) { r.release(3); r.release(4); }, 9},
    {"a_negative_start_then_returns", -4, [](Resource& r) { r.release(6); r.acquire(2); }, 0},
    {"returns_stop_at_the_top", INT_MAX - 1, [](Resource& r) { r.release(5); r.release(INT_MAX); }, INT_MAX},
    {"negative_returns_stop_at_the_bottom", INT_MIN + 1, [](Resource& r) { r.release(-5); r.release(INT_MIN); },
        INT_MIN},
    {"a_negative_request_stops_at_the_top", 0, [](Resource& r) { r.acquire(INT_MIN); }, INT_MAX},
    {"a_request_from_the_top", INT_MAX, [](Resource& r) { r.acquire(-1); r.acquire(INT_MAX); }, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResourceCount, ::testing::ValuesIn(countCases),
    sim::testing::CaseName{});

// Twelve processes each take 1 to 3 of 4 units twenty times, hold them and
// give them back. At every step the free units and those held add up to 4 and
// none is overdrawn; at the end every process has finished its rounds, all 4
// units are free again and nobody waits.
TEST(ResourceUnderLoad, EveryUnitTakenComesBackAndEveryRequestIsServed)
{
    constexpr int units = 4;
    constexpr int processes = 12;
    constexpr int rounds = 20;
    Resource r(units);
    int held = 0;
    int served = 0;
    int finished = 0;
    auto balanced = [&] { return r.available() >= 0 && r.available() + held == units; };

    runSimulation([&](Simulation& main) {
        Cast cast;
        for (int i = 0; i < processes; ++i) {
            std::string name = "P";
            name += std::to_string(i);
            cast.make(name,
                    [&, i](ScriptedProcess& self) {
                        for (int round = 0; round < rounds; ++round) {
                            int want = 1 + (i * 7 + round) % 3;
                            r.acquire(want);
                            held += want;
                            ++served;
                            EXPECT_TRUE(balanced()) << self.getName() << " after taking " << want;
                            self.hold(1 + (i + round) % 4);
                            held -= want;
                            r.release(want);
                            EXPECT_TRUE(balanced()) << self.getName() << " after giving " << want << " back";
                            self.hold(0.5 * (1 + (i * 3 + round) % 5));
                        }
                        ++finished;
                    })
                .activateAt(0.25 * i);
        }
        main.hold(1e6);
        EXPECT_TRUE(sequencingSetIsSound());
    });

    EXPECT_EQ(served, processes * rounds);
    EXPECT_EQ(finished, processes);
    EXPECT_EQ(r.available(), units);
    EXPECT_TRUE(r.waiting().empty());
}

} // namespace
} // namespace sim
