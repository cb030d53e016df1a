#include "prover/selection_masks.h"

#include <gtest/gtest.h>

#include <random>

#include "identity/circ_testing.h"
#include "prover/prover_testing.test.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

/// C followed by its inverse in canonical form; swaps in C leave a trailing permutation, and qubits that
/// C touches once give wires whose only neighbour is the instruction itself.
IdentityCirc random_identity(std::mt19937& rng, std::size_t half) {
    const WellKnownGates& g = well_known_gates();
    const Gate16 single[] = {g.h, g.t, g.x};
    const Gate16 pair[] = {g.cx, g.swap};
    InstrVec instrs;
    for (std::size_t k = 0; k < half; ++k) {
        const auto a = static_cast<std::uint8_t>(rng() % 3);
        if (rng() % 2 == 0) {
            instrs.push_back(two(pair[rng() % 2], a, static_cast<std::uint8_t>((a + 1 + rng() % 2) % 3)));
        } else {
            instrs.push_back(one(single[rng() % 3], a));
        }
    }
    const Circ c(std::move(instrs), Permutation::identity(3));
    return rotate_representative(c + c.inverse());
}

/// The class identities of {h, cx, t} and random identities with swaps and single-touch wires.
std::vector<IdentityCirc> sample_identities() {
    std::vector<IdentityCirc> identities = h_cx_t_sample().identities;
    std::mt19937 rng(11);
    for (int k = 0; k < 40; ++k) identities.push_back(random_identity(rng, 2 + rng() % 5));
    return identities;
}

TEST(SelectionMasks, AgreeWithTheSelectionValidityTest) {
    const std::vector<IdentityCirc> identities = sample_identities();
    std::size_t valid = 0;
    for (const IdentityCirc& identity : identities) {
        const RingNeighbours neighbours(identity);
        const SelectionMasks masks(neighbours);
        const SelectionList& selections = subcircuit_selections(identity.len());
        for (std::size_t s = 0; s < selections.size(); ++s) {
            const bool expected = is_valid_selection(neighbours, selections[s]);
            ASSERT_EQ(masks.is_valid(SelectionMasks::mask_of(selections[s])), expected)
                << identity.display() << " selection " << s;
            valid += expected;
        }
    }
    EXPECT_GT(valid, 1000u);
}

TEST(SelectionMasks, EnumerateTheValidSelectionsOfTheTableInItsOrder) {
    for (const IdentityCirc& identity : sample_identities()) {
        const SelectionMasks masks{RingNeighbours(identity)};
        const SelectionList& selections = subcircuit_selections(identity.len());
        for (std::size_t max_size = 1; max_size <= identity.len() / 2 + 1; max_size += 2) {
            std::vector<SelectionMasks::Mask> expected;
            for (std::size_t s = 0; s < selections.size(); ++s) {
                const SelectionMasks::Mask mask = SelectionMasks::mask_of(selections[s]);
                if (mask != 0 && selections[s].size() <= max_size && masks.is_valid(mask)) {
                    expected.push_back(mask);
                }
            }
            ASSERT_EQ(masks.valid_selections(max_size), expected) << identity.display() << " " << max_size;
        }
    }
}

}  // namespace
}  // namespace eqvora
