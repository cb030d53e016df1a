/*
 * Checks the rewrite rounds, which enumerate valid selections as masks on the worker pool, against
 * a plain single-threaded reference, and checks the variants against each other. Pairs filtered by
 * known rule identities must equal plain rounds, and usable pairs must equal pairs filtered by the
 * known or given sets. Rounds worked out together must match separate rounds less their seen
 * results. Oversized identities must fail with the selection table's bounds message, both alone
 * and inside a batch.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "util/failure_of.test.h"
#include "identity/circ_testing.h"
#include "identity/selection.h"
#include "prover/identity_prover.h"
#include "prover/prover_testing.test.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

/// The round written plainly: every selection in order, validated on the identity itself, on one thread.
std::vector<IdentityCirc> reference_round(const IdentityProver& prover, const IdentityCirc& identity,
                                          std::size_t extra) {
    std::vector<IdentityCirc> out;
    // The whole table is walked, without the prover's cap on selection length, so the test also
    // checks that the longer selections it skips yield nothing.
    const SelectionList& selections = subcircuit_selections(identity.len());
    for (std::size_t i = 0; i < selections.size(); ++i) {
        if (!is_valid_selection(identity, selections[i])) continue;
        const auto cut = split_selection(identity, selections[i]);
        if (!cut) continue;
        // sigma relabels the rest to fit the canonical key, as the prover applies match.sigma to
        // the rest.
        const auto [key, sigma] = cut->first.representative_with_perm();
        const RuleTable::Rule* rule = prover.rules.find(key);
        if (rule == nullptr) continue;
        for (const Circ& replacement : rule->replacements()) {
            // This is the same bound as the prover's: with a key of 2 instructions and extra 3,
            // replacements of up to 5 are tried.
            if (replacement.len() > key.len() + extra) continue;
            // The rule's identity is taken as the replacement followed by the key's inverse, in
            // canonical form.
            if (prover.known.contains(rotate_representative(replacement + key.inverse()))) {
                out.push_back(rotate_representative(replacement + cut->second.permut(sigma)));
            }
        }
    }
    return out;
}

TEST(RewriteRound, MatchesThePlainRound) {
    const ProverSample& sample = h_cx_t_sample();
    const IdentityProver& prover = sample.prover;
    std::vector<IdentityCirc> identities = sample.identities;
    // Some grown rewrites, at lengths where whole ranges of selections are skipped.
    for (const IdentityCirc& identity : sample.identities) {
        // Extra 3 lets rewrites grow; only results at least two instructions longer than their
        // source, and not already listed, are added.
        for (IdentityCirc& grown : prover.rewrite_round(identity, 3)) {
            if (grown.len() > identity.len() + 1 &&
                std::ranges::find(identities, grown) == identities.end()) {
                identities.push_back(std::move(grown));
            }
        }
        // Stops once more than 20 have been added, bounding the run.
        if (identities.size() > sample.identities.size() + 20) break;
    }
    ASSERT_GT(identities.size(), sample.identities.size());
    std::size_t results = 0;
    for (const IdentityCirc& identity : identities) {
        // Extra 0 allows no growth; extra 3 allows up to three more instructions per replacement.
        for (const std::size_t extra : {0, 3}) {
            const std::vector<IdentityCirc> round = prover.rewrite_round(identity, extra);
            // Order is compared too, since the pooled round joins its slots in selection order.
            ASSERT_EQ(round, reference_round(prover, identity, extra)) << identity.display();
            for (const IdentityCirc& result : round) EXPECT_LE(result.len(), identity.len() + extra);
            results += round.size();
        }
    }
    EXPECT_GT(results, 0u);
}

TEST(RewriteRound, PairsAreTheRewritesWithTheirRuleIdentities) {
    const IdentityProver& prover = h_cx_t_sample().prover;
    for (const IdentityCirc& identity : h_cx_t_sample().identities) {
        std::vector<IdentityCirc> with_known_rules;
        // Pairs are not filtered by the known set, so dropping those whose rule identity is
        // unknown must give rewrite_round's list in the same order.
        for (const auto& [rewritten, rule] : prover.rewrite_round_pairs(identity, 1)) {
            if (prover.known.contains(rule)) with_known_rules.push_back(rewritten);
        }
        EXPECT_EQ(with_known_rules, prover.rewrite_round(identity, 1)) << identity.display();
    }
}

TEST(RewriteRound, UsablePairsAreThePairsOfKnownOrGivenIdentities) {
    const ProverSample& sample = h_cx_t_sample();
    // Some identities of the sample stand for "visited", beside the prover's known set.
    IdentityProver prover = sample.prover;
    IdentitySet also;
    // Every third identity moves from known to also, so usability must consult both sets.
    for (std::size_t k = 0; k < sample.identities.size(); ++k) {
        if (k % 3 == 0) {
            prover.known.erase(sample.identities[k]);
            also.insert(sample.identities[k]);
        }
    }
    std::size_t kept = 0;
    for (const IdentityCirc& identity : sample.identities) {
        auto expected = prover.rewrite_round_pairs(identity, 2);
        // Expected keeps only the pairs whose rewritten identity and rule identity are each known
        // or in also.
        std::erase_if(expected, [&](const auto& pair) {
            const auto usable = [&](const IdentityCirc& x) {
                return prover.known.contains(x) || also.contains(x);
            };
            return !usable(pair.first) || !usable(pair.second);
        });
        EXPECT_EQ(prover.usable_rewrite_pairs(identity, 2, also), expected) << identity.display();
        kept += expected.size();
    }
    EXPECT_GT(kept, 0u);
}

TEST(RewriteRound, RoundsWorkedOutTogetherKeepTheirOwnResultsAndFailures) {
    const ProverSample& sample = h_cx_t_sample();
    std::vector<IdentityCirc> identities(sample.identities.end() - 6, sample.identities.end());
    // The 20-instruction h ring goes in at position 2, giving seven identities for the seven extra
    // sizes.
    identities.insert(identities.begin() + 2, h_ring(20));
    const std::vector<std::size_t> extras = {0, 3, 3, 1, 2, 0, 3};
    // Results already seen are left out, but for the search's target: here the seen results are those of
    // the second round with a smaller extra size, and the target is the first of them.
    const std::vector<IdentityCirc> seen_results = sample.prover.rewrite_round(identities[1], 2);
    const IdentitySet seen(seen_results.begin(), seen_results.end());
    // At least two seen results are needed, so that one besides the target is actually filtered
    // out.
    ASSERT_GT(seen.size(), 1u);
    const IdentityCirc& target = seen_results[0];
    const std::vector<IdentityProver::Round> rounds =
        sample.prover.rewrite_rounds(identities, extras, {seen, target});
    ASSERT_EQ(rounds.size(), identities.size());
    for (std::size_t r = 0; r < identities.size(); ++r) {
        // Only the ring fails, with the bounds message, while the other rounds still run to the
        // end.
        if (r == 2) {
            EXPECT_EQ(failure_of<InternalFailure>([&] { std::rethrow_exception(rounds[r].failure); }), bounds_message(20, 20));
            continue;
        }
        EXPECT_FALSE(rounds[r].failure);
        std::vector<IdentityCirc> expected = sample.prover.rewrite_round(identities[r], extras[r]);
        // Each other round equals its separate round less the seen results, with the target kept.
        std::erase_if(expected,
                      [&](const IdentityCirc& result) { return seen.contains(result) && result != target; });
        EXPECT_EQ(rounds[r].results, expected);
    }
}

TEST(RewriteRound, UnmatchedAndOversizedIdentities) {
    const IdentityProver& prover = h_cx_sample().prover;
    const Gate16 x = well_known_gates().x;
    // x is not among this sample's gates, so no block of x(0) x(0) matches a rule.
    EXPECT_TRUE(prover.rewrite_round(IdentityCirc(Circ({Instr{x, 0}, Instr{x, 0}})), 3).empty());
    EXPECT_TRUE(prover.rewrite_round_pairs(IdentityCirc(Circ()), 3).empty());
    // A 20-instruction identity is beyond the selection table, so the round throws rather than
    // returning empty.
    EXPECT_EQ(failure_of<InternalFailure>([&] { prover.rewrite_round(h_ring(20), 3); }), bounds_message(20, 20));
    EXPECT_EQ(failure_of<InternalFailure>([&] { prover.rewrite_round_pairs(h_ring(20), 3); }), bounds_message(20, 20));
}

}  // namespace
}  // namespace eqvora
