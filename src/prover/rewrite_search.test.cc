/*
 * Checks the prover's two searches against the shared sample provers: replaying a sample rebuilds
 * it exactly, a proof search with a limit one higher stops where the addition search did, visited
 * identities become known, a failed addition changes nothing, and the empty identity goes unproved
 * yet adds nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "identity/circ_testing.h"
#include "prover/identity_prover.h"
#include "prover/prover_testing.test.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

/// Non-empty identities one rewrite away from an assumption that the prover does not know yet (at most
/// `count` of them).
std::vector<IdentityCirc> unknown_neighbours(const IdentityProver& prover, std::size_t count = 10) {
    std::vector<IdentityCirc> out;
    for (const IdentityCirc& assumption : prover.assumptions) {
        // The extra size 3 lets a round grow an assumption by up to 3 in length; the duplicate
        // check keeps the targets distinct so each is searched once.
        for (const auto& [rewritten, rule] : prover.rewrite_round_pairs(assumption, 3)) {
            if (rewritten.len() > 0 && !prover.known.contains(rewritten) &&
                std::ranges::find(out, rewritten) == out.end()) {
                out.push_back(rewritten);
                if (out.size() == count) return out;
            }
        }
    }
    return out;
}

TEST(ProverBuild, ReplayingTheIdentitiesGivesTheBuiltProver) {
    const ProverSample& sample = h_cx_t_sample();
    IdentityProver replay;
    replay.rules = sample.prover.rules;
    for (const IdentityCirc& identity : sample.identities) {
        const std::size_t assumed_before = replay.assumptions.size();
        const bool assumed = replay.add_identity(identity, 3, 50'000'000);
        // Only the identity itself or shorter ones met on the way can have been assumed.
        for (std::size_t k = assumed_before; k < replay.assumptions.size(); ++k) {
            EXPECT_LE(replay.assumptions[k].len(), identity.len());
        }
        // A false result means the identity was empty, already known or settled by a known result,
        // so it must appear nowhere among the assumptions.
        if (!assumed) {
            EXPECT_EQ(std::ranges::count(replay.assumptions, identity), 0);
        }
    }
    EXPECT_EQ(replay.assumptions, sample.prover.assumptions);
    EXPECT_EQ(replay.known, sample.prover.known);
    EXPECT_FALSE(sample.prover.assumptions.empty());
}

TEST(ProverSearch, TheProofSearchQueuesOneIdentityFewer) {
    const IdentityProver& built = h_cx_t_sample().prover;
    std::size_t limited = 0;
    for (const IdentityCirc& target : unknown_neighbours(built)) {
        for (std::uint64_t limit = 0; limit < 4; ++limit) {
            IdentityProver prover = built;
            const IdentityProver::AddSearch added = prover.search_add(target, 1, limit);
            // Stopped by the limit: the target itself was assumed after queueing limit + 1 identities.
            const bool stopped = added.assumed && added.visited.size() == limit + 2 &&
                                 prover.assumptions.size() == built.assumptions.size() + 1 &&
                                 prover.assumptions.back() == target;
            if (!stopped) continue;
            ++limited;
            // The proof search counts the target among the visited, so limit + 1 stops it at the
            // same limit + 2; with equal known sets both searches meet the same results in the
            // same order.
            const IdentityProver::ProveSearch proved = built.prove_with_visited(target, 1, limit + 1);
            EXPECT_EQ(proved.visited, added.visited);
            EXPECT_EQ(proved.unproved, target);
        }
    }
    // At least one stopped case is needed, or the comparison above never ran.
    EXPECT_GT(limited, 0u);
}

TEST(ProverSearch, VisitedIdentitiesBecomeKnown) {
    const IdentityProver& built = h_cx_t_sample().prover;
    const std::vector<IdentityCirc> targets = unknown_neighbours(built);
    ASSERT_FALSE(targets.empty());
    for (const IdentityCirc& target : targets) {
        IdentityProver searched = built;
        const IdentityProver::AddSearch search = searched.search_add(target, 3, 1000);
        IdentityProver added = built;
        EXPECT_EQ(added.add_identity(target, 3, 1000), search.assumed);
        for (const IdentityCirc& identity : search.visited) EXPECT_TRUE(added.known.contains(identity));
        // A second addition finds it known and changes nothing.
        const IdentityProver before = added;
        // The target is known now, so add_identity returns false before any search.
        EXPECT_FALSE(added.add_identity(target, 3, 1000));
        EXPECT_EQ(added.known, before.known);
        EXPECT_EQ(added.assumptions, before.assumptions);
    }
}

TEST(ProverSearch, AFailedAdditionLeavesTheProverAsItWas) {
    IdentityProver prover = h_cx_sample().prover;
    const IdentityProver before = prover;
    // known is merged only after search_add returns, so a failure thrown during the search leaves
    // it untouched.
    EXPECT_EQ(failure_of<InternalFailure>([&] { prover.add_identity(h_ring(20), 3, 1000); }), bounds_message(20, 20));
    EXPECT_EQ(prover.known, before.known);
    EXPECT_EQ(prover.assumptions, before.assumptions);
    EXPECT_EQ(failure_of<InternalFailure>([&] { prover.prove_with_visited(h_ring(20), 3, 1000); }), bounds_message(20, 20));
}

TEST(ProverSearch, EmptyIdentityIsNeverProvedButCountsAsDerived) {
    IdentityProver prover = h_cx_sample().prover;
    const IdentityCirc empty(Circ{});
    // The proof search has no early exit for length 0 and ends with the empty identity unproved,
    // while add_identity returns false at once without searching.
    EXPECT_EQ(prover.prove_with_visited(empty, 3, 1000).unproved, empty);
    const IdentityProver before = prover;
    EXPECT_FALSE(prover.add_identity(empty, 3, 1000));
    EXPECT_EQ(prover.known, before.known);
}

}  // namespace
}  // namespace eqvora
