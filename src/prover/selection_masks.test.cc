/*
 * Checks the mask-based selection test against the reference selection code on the sample
 * identities. Ring neighbours must match the identity's own wire queries. is_valid must agree with
 * is_valid_selection on every selection in the table. valid_selections must list exactly the valid
 * table entries, in table order. A digest pins the cuts of every valid block.
 */
#include "prover/selection_masks.h"

#include <gtest/gtest.h>

#include "identity/circ_testing.h"
#include "prover/prover_testing.test.h"
#include "util/siphash.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

TEST(RingNeighbours, AreTheWireNeighboursOfTheIdentity) {
    for (const IdentityCirc& identity : sample_identities()) {
        const RingNeighbours neighbours(identity);
        for (std::size_t p = 0; p < identity.len(); ++p) {
            // Copies the neighbours into a vector so that ASSERT_EQ can compare them and print
            // them on failure.
            const auto as_vector = [](WireNeighbours wires) {
                return std::vector<std::uint32_t>(wires.begin(), wires.end());
            };
            ASSERT_EQ(as_vector(neighbours.forward(p)), as_vector(identity.qargs_forward(p)))
                << identity.display();
            ASSERT_EQ(as_vector(neighbours.backward(p)), as_vector(identity.qargs_backward(p)))
                << identity.display();
        }
    }
}

TEST(SelectionMasks, AgreeWithTheSelectionValidityTest) {
    const std::vector<IdentityCirc> identities = sample_identities();
    std::size_t valid = 0;
    for (const IdentityCirc& identity : identities) {
        const RingNeighbours neighbours(identity);
        const SelectionMasks masks(neighbours);
        const SelectionList& selections = subcircuit_selections(identity.len());
        // Every selection in the table for this length is tried, valid or not.
        for (std::size_t s = 0; s < selections.size(); ++s) {
            const bool expected = is_valid_selection(neighbours, selections[s]);
            ASSERT_EQ(masks.is_valid(SelectionMasks::mask_of(selections[s])), expected)
                << identity.display() << " selection " << s;
            valid += expected;
        }
    }
    // Requiring more than 1000 valid selections makes the agreement cover accepted blocks, not
    // only refused ones.
    EXPECT_GT(valid, 1000u);
}

TEST(SelectionMasks, EnumerateTheValidSelectionsOfTheTableInItsOrder) {
    for (const IdentityCirc& identity : sample_identities()) {
        const SelectionMasks masks{RingNeighbours(identity)};
        const SelectionList& selections = subcircuit_selections(identity.len());
        // max_size takes odd values from 1 up to half the length plus one; a length of 8 gives 1,
        // 3 and 5.
        for (std::size_t max_size = 1; max_size <= identity.len() / 2 + 1; max_size += 2) {
            std::vector<SelectionMasks::Mask> expected;
            for (std::size_t s = 0; s < selections.size(); ++s) {
                const SelectionMasks::Mask mask = SelectionMasks::mask_of(selections[s]);
                // The empty selection is left out because valid_selections returns only non-empty
                // blocks.
                if (mask != 0 && selections[s].size() <= max_size && masks.is_valid(mask)) {
                    expected.push_back(mask);
                }
            }
            // Equality of whole vectors also checks that the sort inside valid_selections
            // reproduces the table's order.
            ASSERT_EQ(masks.valid_selections(max_size), expected) << identity.display() << " " << max_size;
        }
    }
}

// The cuts of every valid block of the sample identities, with swaps and permutations, against a digest
// taken of them before the cut was rewritten for speed: the prover's results depend on every instruction.
TEST(SplitSelection, CutsAsRecorded) {
    std::vector<IdentityCirc> identities = sample_identities();
    // The fixed seed keeps the random identities the same on every run, which the fixed digest
    // needs. 4 + rng() % 5 gives lengths from 4 to 8.
    std::mt19937 rng(23);
    for (int k = 0; k < 60; ++k) identities.push_back(random_identity(rng, 4 + rng() % 5));
    SipHasher13 digest;
    std::size_t cuts = 0;
    for (const IdentityCirc& identity : identities) {
        for (const auto& cut : cuts_of_valid_selections(identity)) {
            // Writing has_value for every cut, including empty ones, makes the digest depend on
            // which blocks cut nothing and on the order of the cuts.
            digest.write_u8(cut.has_value());
            if (!cut) continue;
            digest.write_u64(cut->first.hash_value());
            digest.write_u64(cut->second.hash_value());
            ++cuts;
        }
    }
    EXPECT_GT(cuts, 5000u);
    EXPECT_EQ(digest.finish(), 10003379064730379536u);
}

}  // namespace
}  // namespace eqvora
