#include "prover/wire_signature.h"

#include <gtest/gtest.h>

#include "circ/gate/gates.h"
#include "identity/circ_testing.h"
#include "prover/prover_testing.test.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

const WellKnownGates& G = well_known_gates();

// The prover skips a block whose signature no rule key has, so every swap-free block it cuts out must have
// the signature of its canonical form.
TEST(WireSignature, OfEveryBlockCutOutIsThatOfItsCanonicalForm) {
    std::size_t compared = 0;
    for (const IdentityCirc& identity : sample_identities()) {
        for (const auto& cut : cuts_of_valid_selections(identity)) {
            if (!cut) continue;
            const std::optional<std::uint64_t> signature = wire_signature(cut->first.instrs());
            if (!signature) continue;
            ASSERT_EQ(signature, wire_signature(cut->first.representative().instrs())) << identity.display();
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000u);
}

TEST(WireSignature, TellsWiresApartButNotTheirLabels) {
    const Circ block({two(G.cx, 0, 1), one(G.h, 2), one(G.t, 0), two(G.cx, 2, 1)});
    const std::optional<std::uint64_t> signature = wire_signature(block.instrs());
    ASSERT_TRUE(signature);
    EXPECT_EQ(wire_signature(block.permut(perm({2, 0, 1})).instrs()), signature);
    EXPECT_EQ(wire_signature(Circ({one(G.h, 2), two(G.cx, 0, 1), one(G.t, 0), two(G.cx, 2, 1)}).instrs()),
              signature);
    // The same gates on other wires: control and target exchanged, or h on another qubit.
    EXPECT_NE(wire_signature(Circ({two(G.cx, 1, 0), one(G.h, 2), one(G.t, 0), two(G.cx, 2, 1)}).instrs()),
              signature);
    EXPECT_NE(wire_signature(Circ({two(G.cx, 0, 1), one(G.h, 1), one(G.t, 0), two(G.cx, 2, 1)}).instrs()),
              signature);
    EXPECT_EQ(wire_signature(Circ({two(G.swap, 0, 1), one(G.h, 0)}).instrs()), std::nullopt);
}

}  // namespace
}  // namespace eqvora
