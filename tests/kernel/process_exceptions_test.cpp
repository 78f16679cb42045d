// Exceptions inside process bodies that give up the processor: each body has
// its own caught exceptions and its own count of exceptions in flight, as a
// thread of its own has, on either backend. Two bodies that each hold inside
// a handler must each rethrow their own exception; one whose destructor
// holds during unwinding must not make another body see an exception in
// flight.

#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "kernel_fixtures.h"

namespace sim {
namespace {

using testing::ScriptedProcess;

struct Handled {
    std::string rethrown;
    bool sameCurrentException = false;
};

// Throws `name`, holds inside the handler while the other body does the same,
// then rethrows and records what came back.
void holdInsideAHandler(ScriptedProcess& self, const std::string& name, Handled& handled)
{
    try {
        throw std::runtime_error(name);
    } catch (...) {
        std::exception_ptr before = std::current_exception();
        self.hold(1);
        handled.sameCurrentException = std::current_exception() == before;
        try {
            throw;
        } catch (const std::runtime_error& error) {
            handled.rethrown = error.what();
        }
    }
    // Once more after both handlers have ended: nothing is left caught.
    self.hold(1);
    handled.sameCurrentException = handled.sameCurrentException && std::current_exception() == nullptr;
}

TEST(ProcessExceptions, EachBodyRethrowsItsOwnCaughtException)
{
    Handled first;
    Handled second;
    runSimulation([&](Simulation& main) {
        ScriptedProcess a([&](ScriptedProcess& self) { holdInsideAHandler(self, "first", first); });
        ScriptedProcess b([&](ScriptedProcess& self) { holdInsideAHandler(self, "second", second); });
        a.activateAt(0);
        b.activateAt(0);
        main.hold(10);
    });
    EXPECT_EQ(first.rethrown, "first");
    EXPECT_EQ(second.rethrown, "second");
    EXPECT_TRUE(first.sameCurrentException);
    EXPECT_TRUE(second.sameCurrentException);
}

// A local whose destructor holds: it runs while the body's exception is in
// flight.
struct HoldsWhileUnwinding {
    ScriptedProcess& self;
    int& inFlightAfterHold;
    ~HoldsWhileUnwinding()
    {
        self.hold(1);
        inFlightAfterHold = std::uncaught_exceptions();
    }
};

TEST(ProcessExceptions, AnExceptionInFlightBelongsToTheBodyThatThrewIt)
{
    int inFlightInUnwinder = -1;
    int inFlightElsewhere = -1;
    bool caught = false;
    runSimulation([&](Simulation& main) {
        ScriptedProcess unwinder([&](ScriptedProcess& self) {
            try {
                HoldsWhileUnwinding local{self, inFlightInUnwinder};
                throw 7;
            } catch (int) {
                caught = true;
            }
        });
        ScriptedProcess bystander([&](ScriptedProcess&) { inFlightElsewhere = std::uncaught_exceptions(); });
        unwinder.activateAt(0);
        bystander.activateAt(0.5);
        main.hold(10);
    });
    EXPECT_EQ(inFlightElsewhere, 0) << "another body saw the unwinding body's exception in flight";
    EXPECT_EQ(inFlightInUnwinder, 1);
    EXPECT_TRUE(caught);
}

} // namespace
} // namespace sim
