#include "prover/selection_masks.h"

#include <gtest/gtest.h>

#include "identity/circ_testing.h"
#include "prover/prover_testing.test.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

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
