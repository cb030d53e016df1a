/*
 * Tests identity circuits: wire neighbours around the ring, through the trailing permutation and
 * on a lone wire, the failure messages of the neighbour queries, the text forms and stored hash,
 * the randomized check, and the canonical form from rotate_representative.
 */
#include "identity/identity_circ.h"

#include <gtest/gtest.h>

#include <vector>

#include "identity/circ_testing.h"
#include "util/failure.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

const WellKnownGates& G = well_known_gates();

// Copies the neighbour positions into a vector so EXPECT_EQ can compare and print them.
std::vector<std::uint32_t> list(WireNeighbours n) { return {n.begin(), n.end()}; }

TEST(IdentityWires, NeighboursAroundTheRing) {
    // unchecked builds these fixtures so the neighbour tests do not run the randomized check.
    const IdentityCirc xx = IdentityCirc::unchecked(Circ({one(G.x, 0), one(G.x, 0)}, perm({0})));
    // Each x(0) is the other's only neighbour on wire 0, forward and backward.
    EXPECT_EQ(list(xx.qargs_forward(0)), std::vector<std::uint32_t>{1});
    EXPECT_EQ(list(xx.qargs_forward(1)), std::vector<std::uint32_t>{0});
    EXPECT_EQ(list(xx.qargs_backward(0)), std::vector<std::uint32_t>{1});
    // A wire touched once in the ring, fixed by the permutation, leads back to its own instruction.
    const Gate16 i = *gate_from_name("i");
    const IdentityCirc lone =
        IdentityCirc::unchecked(Circ({one(i, 0), one(G.x, 1), one(G.x, 1)}, perm({0, 1})));
    // Scanning forward from i(0) visits positions 1, 2 and then 0, and only the last touches qubit
    // 0.
    EXPECT_EQ(list(lone.qargs_forward(0)), std::vector<std::uint32_t>{0});
    EXPECT_EQ(list(lone.qargs_backward(0)), std::vector<std::uint32_t>{0});
}

TEST(IdentityWires, FollowWiresThroughThePermutation) {
    // Three alternating cx spell a swap; the trailing permutation undoes it.
    const IdentityCirc swap3 =
        IdentityCirc::unchecked(Circ({two(G.cx, 0, 1), two(G.cx, 1, 0), two(G.cx, 0, 1)}, perm({1, 0})));
    // Both wires of cx(0,1) at position 0 next meet cx(1,0) at position 1, so both entries are 1.
    EXPECT_EQ(list(swap3.qargs_forward(0)), (std::vector<std::uint32_t>{1, 1}));
    // Position 2 wraps to position 0 read through the inverse of (1 0): cx(0,1) becomes cx(1,0),
    // which still holds both wires.
    EXPECT_EQ(list(swap3.qargs_forward(2)), (std::vector<std::uint32_t>{0, 0}));
    // Backward from position 0, position 2 is read through the permutation and touches both wires.
    EXPECT_EQ(list(swap3.qargs_backward(0)), (std::vector<std::uint32_t>{2, 2}));
    EXPECT_EQ(list(swap3.qargs_backward(1)), (std::vector<std::uint32_t>{0, 0}));
}

TEST(IdentityWires, FailuresNameTheMissingNeighbour) {
    // An empty identity fails the index check before any rotation.
    EXPECT_EQ(failure_of<InternalFailure>([] { IdentityCirc::unchecked(Circ()).qargs_forward(0); }), bounds_message(0, 0));
    EXPECT_EQ(failure_of<InternalFailure>([] { IdentityCirc::unchecked(Circ()).qargs_backward(3); }), bounds_message(0, 3));
    // h(0) comes back as h(1) through the permutation, so wire 0 has no neighbour.
    const IdentityCirc broken = IdentityCirc::unchecked(Circ({one(G.h, 0)}, perm({1, 0})));
    // The message is the display followed by the scan's entries, one None for the unfound wire.
    EXPECT_EQ(failure_of<InternalFailure>([&] { broken.qargs_forward(0); }), "Identity { h(0) (1 0) } [None]");
    // The backward message shows the rotated copy, where h(0) crossed the end and became h(1).
    EXPECT_EQ(failure_of<InternalFailure>([&] { broken.qargs_backward(0); }),
              "a Identity { h(0) (1 0) } Circ { instrs: [h(1)], perm: (1 0) } 0");
}

TEST(IdentityText, DisplayAndDebugForms) {
    const IdentityCirc xx = IdentityCirc::unchecked(Circ({one(G.x, 0), one(G.x, 0)}, perm({0})));
    EXPECT_EQ(xx.display(), "Identity { x(0) x(0) (0) }");
    EXPECT_EQ(xx.debug(), "IdentityCirc(Circ { instrs: [x(0), x(0)], perm: (0) })");
    EXPECT_EQ(xx.hash_value(), xx.inner().hash_value());
}

TEST(IdentityCheck, AcceptsIdentitiesIncludingTheirPermutation) {
    EXPECT_TRUE(IdentityCirc(Circ()).check());
    const Circ c({one(G.h, 0), two(G.cx, 0, 2), one(G.t, 1), two(G.cx, 1, 0)}, perm({2, 0, 1}));
    // Appending c's inverse gives an identity with c's permutation (2 0 1) in play.
    EXPECT_TRUE(IdentityCirc(c + c.inverse()).check());
    // Two swaps move qubit 0 to 2, 1 to 0 and 2 to 1: only the permutation moving them back is an identity.
    const InstrVec swaps{two(G.swap, 0, 1), two(G.swap, 1, 2)};
    EXPECT_NO_THROW(IdentityCirc(Circ(swaps, perm({1, 2, 0}))));
    // The other three-cycle leaves the qubits moved, so the constructor's check must raise an
    // InternalFailure.
    EXPECT_NE(failure_of<InternalFailure>([&] { IdentityCirc(Circ(swaps, perm({2, 0, 1}))); }), "<no failure>");
}

TEST(IdentityCheck, ReportsBothStatesAndTheCircuit) {
    // x(0) alone changes the state, so the check fails.
    const std::string message = failure_of<InternalFailure>([] { IdentityCirc(Circ({one(G.x, 0)}, perm({0}))); });
    EXPECT_EQ(message.rfind("IdentityCirc: circuit is not identity [", 0), 0u) << message;
    EXPECT_TRUE(message.ends_with("] Identity { x(0) (0) }")) << message;
}

TEST(RotateRepresentative, IsTheSameForRotationsAndRelabellingsOfAnIdentity) {
    const Circ c({one(G.h, 1), two(G.cx, 1, 0), one(G.t, 2), two(G.cx, 2, 1)}, perm({1, 2, 0}));
    const Circ identity = c + c.inverse();
    const IdentityCirc canonical = rotate_representative(identity);
    // The identity has 8 instructions; a rotation by 3 followed by a relabelling must land on the
    // same form.
    EXPECT_EQ(rotate_representative(identity.rotate(3).permut(perm({2, 0, 1}))), canonical);
    // A backward rotation by 5 must too.
    EXPECT_EQ(rotate_representative(identity.rotate(-5)), canonical);
    // The canonical form leads with an instruction on qubit 0.
    EXPECT_TRUE(canonical.inner().instrs()[0].uses_qubit(0));
    EXPECT_EQ(rotate_representative(Circ()), IdentityCirc(Circ()));
}

TEST(RotateRepresentative, ChecksItsResult) {
    // h(1) is relabelled to h(0) and its permutation cut to (0) before the check fails, so the
    // message shows the canonical form.
    const std::string message = failure_of<InternalFailure>([] { rotate_representative(Circ({one(G.h, 1)}, perm({0, 1}))); });
    EXPECT_TRUE(message.ends_with(" Identity { h(0) (0) }")) << message;
}

}  // namespace
}  // namespace eqvora
