// The replay of a proof: its steps checked against the prover's rules, its assumptions certified exactly.

#include <algorithm>
#include <string>
#include <vector>

#include "prover/identity_prover.h"
#include "prover/proof.h"
#include "search/certification.h"
#include "util/failure.h"
#include "util/worker_pool.h"

namespace eqvora {

namespace {

/// Which entries rest on assumptions alone, through derivations that stay inside the proof: the others run
/// in a circle, or depend on an entry that does.
std::vector<char> grounded_entries(const Proof& proof) {
    const std::size_t n = proof.entries.size();
    std::vector<char> grounded(n, 0);
    std::vector<std::vector<std::size_t>> dependents(n);
    std::vector<std::size_t> missing(n, 0);
    std::vector<std::size_t> ready;
    for (std::size_t k = 0; k < n; ++k) {
        const auto& dependency = proof.entries[k].dependency;
        if (!dependency) {
            ready.push_back(k);
            continue;
        }
        const auto [l, r] = *dependency;
        if (l >= n || r >= n) continue;  // never grounded; reported as out of range
        for (std::size_t d : l == r ? std::vector{l} : std::vector{l, r}) {
            dependents[d].push_back(k);
            ++missing[k];
        }
    }
    while (!ready.empty()) {
        const std::size_t k = ready.back();
        ready.pop_back();
        grounded[k] = 1;
        for (std::size_t dependent : dependents[k]) {
            if (--missing[dependent] == 0) ready.push_back(dependent);
        }
    }
    return grounded;
}

/// Why an assumed entry fails, empty when it holds.
std::string assumption_failure(const IdentityCirc& identity, const IdentityProver& prover) {
    const auto& assumptions = prover.assumptions;
    if (std::find(assumptions.begin(), assumptions.end(), identity) == assumptions.end()) {
        return identity.display() + " is not an assumption of the prover";
    }
    try {
        if (!certify_identity(identity)) {
            return "the assumption " + identity.display() + " is not the identity up to global phase";
        }
    } catch (const ValueError& e) {
        return "the assumption " + identity.display() + " cannot be certified: " + e.what();
    }
    return {};
}

/// Why derived entry k fails, empty when it holds.
std::string step_failure(std::size_t k, const Proof& proof, const IdentityProver& prover,
                         const std::vector<char>& grounded) {
    const std::vector<ProofEntry>& entries = proof.entries;
    const auto [l, r] = *entries[k].dependency;
    if (l >= entries.size() || r >= entries.size()) {
        return "it depends on entry " + std::to_string(std::max(l, r)) + " of a proof of " +
               std::to_string(entries.size()) + " entries";
    }
    if (!prover.rewrites_into(entries[k].identity, entries[l].identity, entries[r].identity)) {
        return "entries " + std::to_string(l) + " and " + std::to_string(r) +
               " are not what one rewriting round of " + entries[k].identity.display() + " yields";
    }
    if (!grounded[k]) return "its derivation runs in a circle and never reaches the assumptions";
    return {};
}

}  // namespace

void verify_proof(const Proof& proof, const IdentityProver& prover) {
    const std::vector<char> grounded = grounded_entries(proof);
    // The entries are checked side by side on the worker pool, each rewriting round on the worker that
    // takes it; the first failing entry in proof order is reported.
    std::vector<std::string> failures(proof.entries.size());
    parallel_for(proof.entries.size(), [&](std::size_t k) {
        const ProofEntry& entry = proof.entries[k];
        failures[k] = entry.dependency ? step_failure(k, proof, prover, grounded)
                                       : assumption_failure(entry.identity, prover);
    });
    for (std::size_t k = 0; k < failures.size(); ++k) {
        if (!failures[k].empty()) throw ValueError("entry " + std::to_string(k) + ": " + failures[k]);
    }
}

}  // namespace eqvora
