/*
 * Tests proof export and display on the h, cx, t prover sample. Exported proofs are checked
 * independently of verify_proof: assumed entries must be prover assumptions, derived entries must
 * match a (rewritten, rule) pair of one rewriting round, and the walk from entry 0 must be acyclic
 * and reach every entry. Other tests cover assumptions as one-entry proofs, unprovable targets,
 * the state limit and the display format.
 */
#include "prover/proof.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "identity/circ_testing.h"
#include "prover/identity_prover.h"
#include "prover/prover_testing.test.h"
#include "util/failure_of.test.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

/// Following dependencies from entry k never comes back to an entry on the current path.
bool acyclic_from(const Proof& proof, std::size_t k, std::vector<int>& state) {
    // State 0 is unvisited, 1 is on the current path, so meeting it again means a cycle, and 2 is
    // fully checked.
    if (state[k] == 2) return true;
    if (state[k] == 1) return false;
    state[k] = 1;
    if (const auto& dependency = proof.entries[k].dependency) {
        if (!acyclic_from(proof, dependency->first, state) ||
            !acyclic_from(proof, dependency->second, state)) {
            return false;
        }
    }
    state[k] = 2;
    return true;
}

/// Entry k is derived by one rewrite step: its two sources are a (rewritten, rule) pair of its round,
/// in either order.
bool is_rewrite_step(const IdentityProver& prover, const Proof& proof, std::size_t k, std::size_t max_size) {
    const IdentityCirc& identity = proof.entries[k].identity;
    const auto [lhs, rhs] = *proof.entries[k].dependency;
    const IdentityCirc& a = proof.entries[lhs].identity;
    const IdentityCirc& b = proof.entries[rhs].identity;
    // Entries at or above the bound get 0 instead of a wrapped unsigned value; with a bound of 7,
    // an entry of 5 instructions may grow by 2.
    const std::size_t extra = max_size > identity.len() ? max_size - identity.len() : 0;
    const auto pairs = prover.rewrite_round_pairs(identity, extra);
    return std::ranges::any_of(pairs, [&](const auto& pair) {
        return (pair.first == a && pair.second == b) || (pair.first == b && pair.second == a);
    });
}

TEST(ProofExport, ExportedProofsAreDerivationsFromAssumptions) {
    const ProverSample& sample = h_cx_t_sample();
    const IdentityProver& prover = sample.prover;
    std::size_t exported = 0;
    testing::internal::CaptureStdout();
    for (const IdentityCirc& target : sample.identities) {
        const std::optional<Proof> proof = export_proof(prover, target, 3, 100'000);
        // An assumption is exported as its own proof, so export must succeed exactly when the
        // target is assumed or proved within the same limits.
        const bool assumed = std::ranges::count(prover.assumptions, target) == 1;
        EXPECT_EQ(proof.has_value(), assumed || !prover.prove_with_visited(target, 3, 100'000).unproved)
            << target.display();
        if (!proof) continue;
        ++exported;
        const std::size_t n = proof->entries.size();
        ASSERT_GE(n, 1u);
        EXPECT_EQ(proof->entries[0].identity, target);
        for (std::size_t k = 0; k < n; ++k) {
            const ProofEntry& entry = proof->entries[k];
            if (!entry.dependency) {
                EXPECT_EQ(std::ranges::count(prover.assumptions, entry.identity), 1)
                    << entry.identity.display();
                continue;
            }
            ASSERT_LT(entry.dependency->first, n);
            ASSERT_LT(entry.dependency->second, n);
            EXPECT_TRUE(is_rewrite_step(prover, *proof, k, target.len() + 3)) << proof->display();
        }
        // Every state ending at 2 means every entry is reachable from the target, so the proof
        // holds nothing extra.
        std::vector<int> state(n, 0);
        EXPECT_TRUE(acyclic_from(*proof, 0, state)) << proof->display();
        // Exactly the identities the target depends on.
        EXPECT_TRUE(std::ranges::all_of(state, [](int s) { return s == 2; })) << proof->display();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GT(exported, 0u);
    // Every line is a progress line of the search.
    const std::regex exploring(R"(Exploring [0-9a-f]+ \d+ Identity \{ .*\} \(\d+ queued\))");
    std::istringstream lines(out);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_TRUE(std::regex_match(line, exploring)) << line;
    }
    EXPECT_GT(count, 0u);
}

TEST(ProofExport, AnAssumptionIsItsOwnProof) {
    // Also an assumption whose search would rewrite it into the empty identity, which counts as unproved.
    const IdentityProver& prover = h_cx_t_sample().prover;
    // Ensures the case of an assumption whose search reaches the empty identity is exercised.
    ASSERT_EQ(std::ranges::count(prover.assumptions, h_ring(2)), 1);
    testing::internal::CaptureStdout();
    for (const IdentityCirc& assumption : prover.assumptions) {
        const std::optional<Proof> proof = export_proof(prover, assumption, 3, 100'000);
        ASSERT_TRUE(proof.has_value()) << assumption.display();
        ASSERT_EQ(proof->entries.size(), 1u);
        EXPECT_EQ(proof->display(), "0: " + assumption.display() + " <- ASSUME\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ProofExport, UnprovableIdentitiesAndTheStateLimit) {
    const ProverSample& sample = h_cx_t_sample();
    testing::internal::CaptureStdout();
    // Both fail before the AND/OR search runs, which is why nothing is printed.
    EXPECT_EQ(export_proof(sample.prover, IdentityCirc(Circ{}), 3, 1000), std::nullopt);
    const Instr x0{well_known_gates().x, 0};
    EXPECT_EQ(export_proof(sample.prover, IdentityCirc(Circ(InstrVec{x0, x0})), 3, 1000), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // With a limit of one state, any proof that needs more than one expansion runs out.
    std::size_t limited = 0;
    for (const IdentityCirc& target : sample.identities) {
        testing::internal::CaptureStdout();
        // With a limit of 1, targets that need more than one table entry make build() fail, which
        // export_proof turns into this failure; targets assumed or rejected earlier report none
        // and are skipped.
        const std::string failure = failure_of<InternalFailure>([&] { export_proof(sample.prover, target, 3, 1); });
        const std::string out = testing::internal::GetCapturedStdout();
        if (failure == "<no failure>") continue;
        ++limited;
        EXPECT_EQ(failure, "Failed to export proof for proved identity");
        // The first pop always expands the target and prints before the table can outgrow the
        // limit, hence the preceding newline.
        EXPECT_TRUE(out.ends_with("\nProof search exceeded limit of 1 states.\n")) << out;
    }
    EXPECT_GT(limited, 0u);
}

TEST(ProofDisplay, OneLinePerEntry) {
    const IdentityCirc h_pair = h_ring(2);
    // Display prints positions as given, even ones outside the proof.
    const Proof proof{{{h_pair, std::pair<std::size_t, std::size_t>(1, 7)}, {h_pair, std::nullopt}}};
    EXPECT_EQ(proof.display(),
              "0: Identity { h(0) h(0) (0) } <- 1, 7\n"
              "1: Identity { h(0) h(0) (0) } <- ASSUME\n");
    EXPECT_EQ(Proof{}.display(), "");
}

}  // namespace
}  // namespace eqvora
