// The generator before any seeding. This program must not draw anywhere else.

#include <simulation/random_generator.h>

#include <gtest/gtest.h>

namespace sim {
namespace {

TEST(UnseededGenerator, BehavesAsIfSeededWithOne)
{
    // 1 * 214013 + 2531011 = 2745024; 2745024 >> 16 = 41.
    EXPECT_EQ(rawRandom(), 41);
    EXPECT_EQ(rawRandom(), 18467);
}

} // namespace
} // namespace sim
