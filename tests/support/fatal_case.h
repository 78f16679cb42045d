#pragma once

// A table of runs that cannot go on: each case runs in a child process
// started afresh (the thread-safe death-test style, which the model's threads
// require) and must end it with the fatal exit status and a message on
// standard error.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "fatal_error.h"

namespace sim::testing {

struct FatalCase {
    const char* name;
    std::function<void()> run;
    const char* message; // a regular expression matched against standard error
    friend void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.name; }
};

class FatalRun : public ::testing::TestWithParam<FatalCase> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static void expectFatal(const FatalCase& c)
    {
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(detail::fatalExitStatus), c.message);
    }
};

} // namespace sim::testing
