#include "util/flat_set64.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

namespace eqvora {
namespace {

TEST(FlatSet64, AgreesWithAStandardSetThroughGrowthAndOnZero) {
    FlatSet64 set;
    std::unordered_set<std::uint64_t> expected;
    std::mt19937_64 rng(3);
    EXPECT_FALSE(set.contains(0));
    for (int k = 0; k < 5000; ++k) {
        // Small values collide in the low bits; zero is the table's empty mark.
        const std::uint64_t value = k % 3 == 0 ? rng() % 64 : rng();
        set.insert(value);
        expected.insert(value);
    }
    for (int k = 0; k < 20000; ++k) {
        const std::uint64_t probe = k % 2 == 0 ? rng() % 128 : rng();
        ASSERT_EQ(set.contains(probe), expected.contains(probe)) << probe;
    }
    for (const std::uint64_t value : expected) ASSERT_TRUE(set.contains(value));
}

}  // namespace
}  // namespace eqvora
