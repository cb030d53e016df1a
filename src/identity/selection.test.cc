#include "identity/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "identity/circ_testing.h"
#include "identity/selection_cut.h"
#include "util/failure.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

const WellKnownGates& G = well_known_gates();

using Positions = std::vector<std::uint8_t>;

/// cx(0, 1) h(0) cx(0, 1) h(0): the two cx meet on qubit 1 while qubit 0 leaves between them.
IdentityCirc cx_h_ring() {
    return IdentityCirc::unchecked(Circ({two(G.cx, 0, 1), one(G.h, 0), two(G.cx, 0, 1), one(G.h, 0)}));
}

/// C followed by its inverse: an identity with the identity permutation.
IdentityCirc random_identity(std::mt19937& rng, std::uint32_t n, std::size_t half) {
    const Gate16 single[] = {G.h, G.t, G.x, G.s};
    InstrVec instrs;
    for (std::size_t k = 0; k < half; ++k) {
        const auto a = static_cast<std::uint8_t>(rng() % n);
        if (rng() % 2 == 0) {
            auto b = static_cast<std::uint8_t>(rng() % (n - 1));
            if (b >= a) ++b;
            instrs.push_back(two(G.cx, a, b));
        } else {
            instrs.push_back(one(single[rng() % 4], a));
        }
    }
    const Circ c(std::move(instrs), Permutation::identity(n));
    return IdentityCirc(c + c.inverse());
}

std::vector<Instr> sorted(std::vector<Instr> instrs) {
    std::sort(instrs.begin(), instrs.end());
    return instrs;
}

TEST(SubcircuitSelections, ListsSubsetsBySizeThenLexicographically) {
    const SelectionList& three = subcircuit_selections(3);
    std::vector<Positions> got;
    for (std::size_t i = 0; i < three.size(); ++i) got.emplace_back(three[i].begin(), three[i].end());
    EXPECT_EQ(got, (std::vector<Positions>{{}, {0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}}));
    EXPECT_EQ(subcircuit_selections(0).size(), 1u);
    // Subsets of up to 10 of 19 positions: half of 2^19 plus the 92378 of size 10.
    EXPECT_EQ(subcircuit_selections(19).size(), 262144u + 92378u);
    EXPECT_EQ(failure_of<InternalFailure>([] { subcircuit_selections(20); }), bounds_message(20, 20));
}

struct ValidityCase {
    Positions positions;
    bool valid;
};

class SelectionValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(SelectionValidity, AgreesOnTheIdentityAndOnItsNeighbourTable) {
    const IdentityCirc ring = cx_h_ring();
    EXPECT_EQ(is_valid_selection(ring, GetParam().positions), GetParam().valid);
    EXPECT_EQ(is_valid_selection(RingNeighbours(ring), GetParam().positions), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionValidity,
    testing::Values(ValidityCase{{}, true},           // empty: connected, nothing crosses
                    ValidityCase{{1}, true},          // a lone h(0)
                    ValidityCase{{0, 2}, false},      // qubit 0 enters both cx separately
                    ValidityCase{{0, 1, 2}, true},    // one stretch of qubit 0
                    ValidityCase{{1, 3}, false},      // the two h never meet on a wire
                    ValidityCase{{0, 1, 2, 3}, true}  // the whole ring
                    ));

TEST(SelectionValidity, RejectsPositionsBeyondTheRing) {
    EXPECT_EQ(failure_of<InternalFailure>([] { is_valid_selection(cx_h_ring(), Positions{4}); }), bounds_message(4, 4));
    EXPECT_EQ(failure_of<InternalFailure>([] { split_selection(cx_h_ring(), Positions{9}); }), bounds_message(4, 9));
    EXPECT_EQ(failure_of<InternalFailure>([] { SelectionCut().cut(cx_h_ring(), std::uint64_t{1} << 9 | 1); }),
              bounds_message(4, 9));
    // A ring too long for the cut's buffers is refused, whichever way its positions are given.
    InstrVec long_ring;
    for (int k = 0; k < 80; ++k) long_ring.push_back(one(G.h, 0));
    const IdentityCirc too_long = IdentityCirc::unchecked(Circ(std::move(long_ring)));
    const std::string refused = "selections are cut from identities of at most 32 instructions";
    EXPECT_EQ(failure_of<InternalFailure>([&] { split_selection(too_long, Positions{70}); }), refused);
    EXPECT_EQ(failure_of<InternalFailure>([&] { SelectionCut().cut(too_long, std::uint64_t{1}); }), refused);
}

TEST(SplitSelection, EmptySelectionGivesNothing) {
    EXPECT_FALSE(split_selection(cx_h_ring(), Positions{}).has_value());
}

TEST(SplitSelection, MovesCommutingInstructionsAside) {
    // cx(0, 1) h(2) cx(0, 1) h(2): the h between the two cx is exchanged out of the way.
    const IdentityCirc ring =
        IdentityCirc(Circ({two(G.cx, 0, 1), one(G.h, 2), two(G.cx, 0, 1), one(G.h, 2)}));
    const auto split = split_selection(ring, Positions{0, 2});
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->first, Circ({two(G.cx, 0, 1), two(G.cx, 0, 1)}, Permutation::identity(3)));
    EXPECT_EQ(split->second, Circ({one(G.h, 2), one(G.h, 2)}, Permutation::identity(3)));
    EXPECT_EQ(rotate_representative(split->first + split->second), rotate_representative(ring.inner()));
}

TEST(SplitSelection, TakesInstructionsFromBothEndsOfTheRing) {
    // Selecting h(0) at 3 and the cx at 0 wraps around the end of the ring.
    const auto split = split_selection(cx_h_ring(), Positions{0, 3});
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->first, Circ({one(G.h, 0), two(G.cx, 0, 1)}, Permutation::identity(2)));
    EXPECT_EQ(split->second, Circ({one(G.h, 0), two(G.cx, 0, 1)}, Permutation::identity(2)));
}

TEST(SplitSelection, BlocksOfRealIdentitiesComposeBackToTheIdentity) {
    std::mt19937 rng(5);
    std::size_t splits = 0;
    for (int round = 0; round < 12; ++round) {
        const IdentityCirc identity = random_identity(rng, 3, 3 + rng() % 3);
        const RingNeighbours neighbours(identity);
        const SelectionList& selections = subcircuit_selections(identity.len());
        for (std::size_t s = 0; s < selections.size(); ++s) {
            if (!is_valid_selection(neighbours, selections[s])) continue;
            const auto split = split_selection(identity, selections[s]);
            if (!split) continue;
            ++splits;
            const auto& [a, b] = *split;
            // With the identity permutation, A holds exactly the selected instructions.
            std::vector<Instr> selected;
            for (std::uint8_t p : selections[s]) selected.push_back(identity.inner().instrs()[p]);
            ASSERT_EQ(sorted({a.instrs().begin(), a.instrs().end()}), sorted(selected));
            ASSERT_EQ(a.len() + b.len(), identity.len());
            // The exchanges may leave A + B in a commuting order the canonical form does not merge, so
            // it is compared semantically.
            ASSERT_NO_THROW(IdentityCirc(a + b)) << identity.display();
        }
    }
    EXPECT_GT(splits, 100u);
}

}  // namespace
}  // namespace eqvora
