/*
 * Checks Circ against hand-traced small cases and, for the canonical forms, against brute-force
 * versions written from the definition. Covered are construction checks, text forms, the exact
 * hash input, ordering, ring indexing, rotation, shrinking, the commuting sort, swap folding and
 * the sorting-network spell-out. Algebraic laws of +, inverse and permut are checked on seeded
 * random circuits, so failures repeat. A short SmallVec case checks that contents survive growth
 * beyond the inline capacity and copies and moves.
 */
#include "identity/circ.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "identity/circ_testing.h"
#include "identity/swap_networks.h"
#include "util/failure.h"
#include "util/siphash.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

const WellKnownGates& G = well_known_gates();

/// A random circuit of `len` instructions from {h, t, x, cx, cz, swap} on n qubits with a random
/// trailing permutation.
Circ random_circ(std::mt19937& rng, std::uint32_t n, std::size_t len) {
    const Gate16 single[] = {G.h, G.t, G.x};
    // cz is looked up by name and dereferenced, so it must already be registered.
    const Gate16 pair[] = {G.cx, *gate_from_name("cz"), G.swap};
    InstrVec instrs;
    for (std::size_t k = 0; k < len; ++k) {
        const auto a = static_cast<std::uint8_t>(rng() % n);
        // With one qubit only one-qubit gates are drawn, which keeps the n - 1 modulo away from
        // zero.
        if (n >= 2 && rng() % 2 == 0) {
            auto b = static_cast<std::uint8_t>(rng() % (n - 1));
            if (b >= a) ++b;
            instrs.push_back(two(pair[rng() % 3], a, b));
        } else {
            instrs.push_back(one(single[rng() % 3], a));
        }
    }
    const auto& perms = all_permutations(n);
    // The trailing permutation has length n, so every drawn qubit fits the checked constructor.
    return Circ(std::move(instrs), perms[rng() % perms.size()]);
}

TEST(SmallVec, KeepsContentsAcrossTheMoveToTheHeapAndThroughCopiesAndMoves) {
    SmallVec<int, 4> v;
    // Ten elements exceed the inline capacity of four, forcing the move to heap storage.
    for (int i = 0; i < 10; ++i) v.push_back(i);
    SmallVec<int, 4> copy = v;
    SmallVec<int, 4> moved = std::move(copy);
    SmallVec<int, 4> small{7, 8};
    SmallVec<int, 4> small_moved = std::move(small);
    // erase(0) leaves {8}, which is then assigned over a heap-backed vector.
    small_moved.erase(0);
    moved = small_moved;
    EXPECT_EQ(v.size(), 10u);
    EXPECT_EQ(v[9], 9);
    EXPECT_EQ(moved, (SmallVec<int, 4>{8}));
    // Comparison is lexicographic, so a proper prefix sorts first.
    EXPECT_LT(moved, (SmallVec<int, 4>{8, 0}));
}

TEST(CircConstruction, ChecksQubitsAgainstThePermutation) {
    EXPECT_EQ(failure_of<InternalFailure>([] { Circ({one(G.x, 3)}, perm({0, 1, 2})); }),
              "Permutation length must be greater than the max qubit index.");
    EXPECT_EQ(failure_of<InternalFailure>([] { Circ(InstrVec{one(G.x, 8)}); }),
              "Permutation length must be less than or equal to 8");
    // The largest used qubit, 2, gives the identity of length 3.
    EXPECT_EQ(Circ(InstrVec{two(G.cx, 2, 0)}).perm(), Permutation::identity(3));
    const Circ empty{InstrVec{}};
    EXPECT_EQ(empty.perm(), Permutation());
    EXPECT_EQ(empty, empty.representative());
    EXPECT_EQ(empty.representative_with_perm().second, Permutation());
}

TEST(CircText, DisplayAndDebugForms) {
    const Circ c({one(G.h, 0), two(G.cx, 0, 1)}, perm({1, 0}));
    EXPECT_EQ(c.display(), "Circuit { h(0) cx(0, 1) (1 0) }");
    EXPECT_EQ(c.debug(), "Circ { instrs: [h(0), cx(0, 1)], perm: (1 0) }");
    EXPECT_EQ(Circ().display(), "Circuit { () }");
    EXPECT_EQ(Circ().debug(), "Circ { instrs: [], perm: () }");
}

TEST(CircHash, IsSipHashOfCountInstructionsAndPermutation) {
    const Circ c({two(G.cx, 1, 0)}, perm({1, 0}));
    // count (u32) | gate id (u16) | 2 (u32) | q0 q1 | raw (u32), all little-endian
    const std::uint8_t bytes[] = {1, 0, 0, 0, static_cast<std::uint8_t>(G.cx.id), 0, 2, 0, 0, 0, 1, 0,
                                  0x01, 0x00, 0x00, 0x02};
    SipHasher13 h;
    h.write(bytes, sizeof bytes);
    EXPECT_EQ(c.hash_value(), h.finish());
}

TEST(CircOrder, CountThenInstructionsThenPermutation) {
    // One instruction on eight qubits sorts before two on one, because the count decides first.
    const Circ short_big({two(G.cx, 7, 6)}, Permutation::identity(8));
    const Circ long_small({one(G.h, 0), one(G.h, 0)}, Permutation::identity(1));
    EXPECT_LT(short_big, long_small);
    EXPECT_LT(Circ({one(G.h, 0)}, perm({1, 0})), Circ({one(G.h, 0)}, perm({0, 1})));  // raw 0x02000001 first
    // h(0) has q1 = 0xFF, so it sorts after cx(0, 1).
    EXPECT_LT(Circ({two(G.cx, 0, 1)}, perm({0, 1})), Circ({one(G.h, 0)}, perm({0, 1})));
}

TEST(CircRingAt, WrapsSignedIndicesAndFailsWhenEmpty) {
    const Circ c({one(G.h, 0), one(G.x, 0), one(G.t, 0)}, Permutation::identity(1));
    EXPECT_EQ(c.ring_at(-1), one(G.t, 0));
    EXPECT_EQ(c.ring_at(3), one(G.h, 0));
    // -7 mod 3 wraps to 2, the t gate; 3 wraps to 0.
    EXPECT_EQ(c.ring_at(-7), one(G.t, 0));
    EXPECT_EQ(failure_of<InternalFailure>([] { Circ().ring_at(0); }), REMAINDER_BY_ZERO_MESSAGE);
}

TEST(CircRotate, RelabelsTheInstructionsThatCrossTheEnd) {
    // Moving to the end relabels q as P⁻¹[q] (h(0) becomes h(2)); moving to the front relabels q
    // as P[q] (cx(1,2) becomes cx(2,0)).
    const Circ c({one(G.h, 0), two(G.cx, 1, 2)}, perm({1, 2, 0}));  // P⁻¹ = (2 0 1)
    EXPECT_EQ(c.rotate(0), c);
    EXPECT_EQ(c.rotate(1), Circ({two(G.cx, 1, 2), one(G.h, 2)}, perm({1, 2, 0})));
    EXPECT_EQ(c.rotate(2), Circ({one(G.h, 2), two(G.cx, 0, 1)}, perm({1, 2, 0})));
    EXPECT_EQ(c.rotate(-1), Circ({two(G.cx, 2, 0), one(G.h, 0)}, perm({1, 2, 0})));
    EXPECT_EQ(c.rotate(-2), Circ({one(G.h, 1), two(G.cx, 2, 0)}, perm({1, 2, 0})));
    EXPECT_EQ(failure_of<InternalFailure>([&] { c.rotate(3); }), range_message(3, 2));
    // The size of INT64_MIN is reported as 2^63 in the range message.
    EXPECT_EQ(failure_of<InternalFailure>([&] { c.rotate(INT64_MIN); }), range_message(std::uint64_t{1} << 63, 2));
}

TEST(CircShrinkPerm, CutsOnlyUnmovedUnusedQubits) {
    // Qubit 1 is moved by (1 0), so it stays although unused; under (0 1) it is cut.
    EXPECT_EQ(Circ({one(G.x, 0)}, perm({1, 0})).shrink_perm().perm(), perm({1, 0}));
    EXPECT_EQ(Circ({one(G.x, 0)}, perm({0, 1})).shrink_perm().perm(), perm({0}));
    // Without instructions, the moved prefix (1 0) is kept, while the whole identity of length 3
    // is left as it is.
    EXPECT_EQ(Circ({}, perm({1, 0, 2})).shrink_perm().perm(), perm({1, 0}));
    EXPECT_EQ(Circ({}, perm({0, 1, 2})).shrink_perm().perm(), perm({0, 1, 2}));
    EXPECT_EQ(Circ({one(G.x, 1)}, perm({0, 1, 2, 3})).shrink_perm().perm(), perm({0, 1}));
}

TEST(CircSortCommuting, PassesOnlyDisjointStrictlyLargerNeighbours) {
    // x < y < z in instruction order; x and z share qubit 0, y is disjoint from both.
    const Instr x = two(G.cx, 0, 2), y = one(G.h, 1), z = one(G.h, 2);
    const Permutation p = Permutation::identity(3);
    // x cannot move ahead of z because both use qubit 2, and y stays because x is smaller. In the
    // next case y passes z, since it is smaller and disjoint.
    EXPECT_EQ(Circ({z, x, y}, p).sort_commuting(), Circ({z, x, y}, p));
    EXPECT_EQ(Circ({z, y, x}, p).sort_commuting(), Circ({y, z, x}, p));
    // Three disjoint one-qubit gates sort fully.
    EXPECT_EQ(Circ({one(G.h, 2), one(G.x, 1), one(G.h, 0)}, p).sort_commuting(),
              Circ({one(G.h, 0), one(G.x, 1), one(G.h, 2)}, p));
}

TEST(CircRemoveSwaps, FoldsSwapsIntoThePermutation) {
    const Circ swaps({two(G.swap, 0, 1), two(G.swap, 1, 2)}, Permutation::identity(3));
    const Circ removed = swaps.remove_swaps();
    EXPECT_TRUE(removed.is_empty());
    EXPECT_EQ(removed.perm(), perm({2, 0, 1}));
    // An instruction after a swap follows its wire.
    EXPECT_EQ(Circ({two(G.swap, 0, 1), one(G.h, 0)}, Permutation::identity(2)).remove_swaps(),
              Circ({one(G.h, 1)}, perm({1, 0})));
}

TEST(CircRemoveSwaps, RejectsMalformedSwapsAndQubitsBeyondThePermutation) {
    // unchecked lets circuits that the constructors reject reach remove_swaps' own checks.
    EXPECT_EQ(failure_of<InternalFailure>([] { Circ::unchecked({one(G.swap, 0)}, perm({0, 1})).remove_swaps(); }),
              "Index out of bounds");
    EXPECT_EQ(failure_of<InternalFailure>([] { Circ::unchecked({two(G.swap, 0, 2)}, perm({0, 1})).remove_swaps(); }),
              bounds_message(2, 2));
    // A non-swap gate beyond the permutation misses the fast path and fails in the loop.
    EXPECT_EQ(failure_of<InternalFailure>([] { Circ::unchecked({one(G.h, 5)}, perm({0, 1})).remove_swaps(); }),
              bounds_message(2, 5));
}

TEST(CircInstrsWithSwaps, SpellsOutEveryPermutationAndRoundTrips) {
    // Round trips are checked exhaustively up to six qubits; seven and eight only check that the
    // networks sort.
    for (std::uint32_t n = 0; n <= 6; ++n) {
        for (Permutation p : all_permutations(n)) {
            const Circ c({}, p);
            const Circ spelled(c.instrs_with_swaps(), Permutation::identity(n));
            ASSERT_EQ(spelled.remove_swaps(), c) << p.display();
        }
    }
}

TEST(CircInstrsWithSwaps, EveryNetworkSortsEveryPermutation) {
    for (std::uint32_t n = 7; n <= 8; ++n) {
        for (Permutation p : all_permutations(n)) {
            std::uint32_t work[8];
            for (std::uint32_t i = 0; i < n; ++i) work[i] = p[i];
            for (Comparator c : SWAP_NETWORKS[n]) {
                if (work[c.j] < work[c.i]) std::swap(work[c.i], work[c.j]);
            }
            ASSERT_TRUE(std::is_sorted(work, work + n)) << p.display();
        }
    }
}

TEST(CircTransformations, ComposeInvertAndRelabelConsistently) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const std::uint32_t n = 1 + rng() % 5;
        const Circ a = random_circ(rng, n, rng() % 6);
        const Circ b = random_circ(rng, n, rng() % 6);
        const Permutation sigma = all_permutations(n)[rng() % all_permutations(n).size()];
        // Random circuits of up to five instructions on 1 to 5 qubits check the inverse of a sum,
        // double inversion, relabelling a sum and length adding up.
        ASSERT_EQ((a + b).inverse(), b.inverse() + a.inverse());
        ASSERT_EQ(a.inverse().inverse(), a);
        ASSERT_EQ((a + b).permut(sigma), a.permut(sigma) + b.permut(sigma));
        ASSERT_EQ((a + b).len(), a.len() + b.len());
    }
}

TEST(CircCompose, PadsTheShorterPermutation) {
    // a's one-qubit permutation is padded to three before composing, so b's cx on qubit 2 fits.
    const Circ a({one(G.h, 0)}, perm({0}));
    const Circ b({two(G.cx, 0, 2)}, perm({2, 1, 0}));
    EXPECT_EQ(a + b, Circ({one(G.h, 0), two(G.cx, 0, 2)}, perm({2, 1, 0})));
    EXPECT_EQ((b + a).nqubits(), 3u);
}

/// The canonical form written directly from the definition, built from the public operations.
Circ slow_representative(const Circ& c) {
    const Circ q = c.shrink_perm().remove_swaps();
    if (q.is_empty()) return q;
    Circ best;
    bool first = true;
    for (Permutation sigma : all_permutations(q.nqubits())) {
        const Circ r = q.permut(sigma).sort_commuting().shrink_perm();
        if (first || r < best) best = r;
        first = false;
    }
    return best;
}

// Only rotations that start on an instruction using qubit 0 are candidates, matching
// smallest_rotation's contract.
Circ slow_smallest_rotation(const Circ& c) {
    const Circ q = c.shrink_perm().remove_swaps();
    if (q.is_empty()) return q;
    Circ best;
    bool first = true;
    for (Permutation sigma : all_permutations(q.nqubits())) {
        const Circ r = q.permut(sigma);
        for (std::size_t pos = 0; pos < r.len(); ++pos) {
            if (!r.instrs()[pos].uses_qubit(0)) continue;
            const Circ candidate = r.rotate(static_cast<std::int64_t>(pos)).sort_commuting().shrink_perm();
            if (first || candidate < best) best = candidate;
            first = false;
        }
    }
    return best;
}

TEST(CircCanonical, MatchesTheDefinitionAndIgnoresRelabelling) {
    std::mt19937 rng(11);
    for (int round = 0; round < 150; ++round) {
        const std::uint32_t n = 1 + rng() % 4;
        const Circ c = random_circ(rng, n, 1 + rng() % 8);
        const Permutation sigma = all_permutations(n)[rng() % all_permutations(n).size()];
        const auto [rep, applied] = c.representative_with_perm();
        ASSERT_EQ(rep, slow_representative(c)) << c.display();
        // A circuit of swaps alone is returned as its swap-free form, without relabelling.
        if (!rep.is_empty()) {
            // The returned relabelling must reproduce the representative through the same public
            // steps.
            ASSERT_EQ(rep, c.shrink_perm().remove_swaps().permut(applied).sort_commuting().shrink_perm());
            // A relabelled input must reach the same representative.
            ASSERT_EQ(c.permut(sigma).representative(), rep) << c.display();
        }
        ASSERT_EQ(c.smallest_rotation(), slow_smallest_rotation(c)) << c.display();
    }
}

TEST(CircCanonical, ReportsTheSmallestOfEquallyGoodRelabellings) {
    // h on both qubits: both relabellings give the same circuit; (1 0) has the smaller packed form.
    const Circ c({one(G.h, 0), one(G.h, 1)}, Permutation::identity(2));
    EXPECT_EQ(c.representative_with_perm().second, perm({1, 0}));
    EXPECT_EQ(Circ({one(G.h, 0), one(G.x, 1)}, Permutation::identity(2)).representative_with_perm().second,
              perm({0, 1}));
}

TEST(CircCanonical, SmallestRotationNeedsAnInstructionOnAQubit) {
    // Its one instruction uses no qubit, so no rotation can start on qubit 0 and the search has
    // nothing to return.
    const Gate16 phase = register_gate("global_phase", {}, Matrix{1, 1, {std::complex<double>(0, 1)}});
    const Circ no_qubits({Instr{phase, NO_QUBIT, NO_QUBIT}}, Permutation());
    EXPECT_EQ(failure_of<InternalFailure>([&] { no_qubits.smallest_rotation(); }), MISSING_VALUE_MESSAGE);
}

}  // namespace
}  // namespace eqvora
