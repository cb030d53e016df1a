/*
 * Checks two parts of the search frontier: the order it serves identities in, and the saturating
 * addition in size_bound. The x pairs come out before the h rings, and two x pairs come out in the
 * order they were pushed.
 */
#include "prover/search_frontier.h"

#include <gtest/gtest.h>

#include <limits>

#include "identity/circ_testing.h"
#include "prover/prover_testing.test.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

TEST(SearchFrontier, ServesTheLeastGrownFirstAndInArrivalOrder) {
    const Gate16 x = well_known_gates().x;
    const IdentityCirc x_pair(Circ({Instr{x, 0}, Instr{x, 0}}));
    const IdentityCirc x_pair_on_one(Circ({Instr{x, 1}, Instr{x, 1}}));
    SearchFrontier frontier(2);
    frontier.push(h_ring(6));
    frontier.push(h_ring(4));
    frontier.push(x_pair);
    frontier.push(x_pair_on_one);
    // peek lists the next three without removing them: both x pairs in arrival order, then the
    // smallest ring.
    EXPECT_EQ(frontier.peek(3), (std::vector<IdentityCirc>{x_pair, x_pair_on_one, h_ring(4)}));
    EXPECT_EQ(frontier.pop(), x_pair);
    EXPECT_EQ(frontier.pop(), x_pair_on_one);
    // A ring pushed after some pops still goes ahead of the larger rings already waiting.
    frontier.push(h_ring(2));
    EXPECT_EQ(frontier.pop(), h_ring(2));
    EXPECT_EQ(frontier.pop(), h_ring(4));
    EXPECT_EQ(frontier.pop(), h_ring(6));
    // Once the frontier is empty, pop gives nullopt and peek gives an empty list, even when asked
    // for more than zero.
    EXPECT_EQ(frontier.pop(), std::nullopt);
    EXPECT_TRUE(frontier.peek(2).empty());
}

TEST(SearchFrontier, SizeBoundSaturates) {
    constexpr std::size_t MAX = std::numeric_limits<std::size_t>::max();
    // 5 + 3 is exact. Both 5 + MAX and 5 + (MAX - 5) end at MAX, the second exactly at the
    // boundary.
    EXPECT_EQ(size_bound(5, 3), 8u);
    EXPECT_EQ(size_bound(5, MAX), MAX);
    EXPECT_EQ(size_bound(5, MAX - 5), MAX);
}

}  // namespace
}  // namespace eqvora
