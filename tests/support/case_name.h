#pragma once

// The name GoogleTest gives each case of a parameterized table: the case's own
// name field (or its description, for tables that call it so), so that a
// failure reads as the row that failed.

#include <gtest/gtest.h>

#include <string>

namespace sim::testing {

struct CaseName {
    template <typename Case> std::string operator()(const ::testing::TestParamInfo<Case>& row) const
    {
        if constexpr (requires { row.param.name; })
            return std::string(row.param.name);
        else
            return std::string(row.param.description);
    }
};

} // namespace sim::testing
