// The replay of a proof: its steps checked against the prover's rules, its assumptions certified exactly.

#include <algorithm>
#include <string>
#include <vector>

#include "prover/identity_prover.h"
#include "prover/proof.h"
#include "search/certification.h"
#include "util/failure.h"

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

[[noreturn]] void refuse(std::size_t k, const std::string& why) {
    throw ValueError("entry " + std::to_string(k) + ": " + why);
}

void verify_assumption(std::size_t k, const IdentityCirc& identity, const IdentityProver& prover) {
    const auto& assumptions = prover.assumptions;
    if (std::find(assumptions.begin(), assumptions.end(), identity) == assumptions.end()) {
        refuse(k, identity.display() + " is not an assumption of the prover");
    }
    bool exact = false;
    try {
        exact = certify_identity(identity);
    } catch (const ValueError& e) {
        refuse(k, "the assumption " + identity.display() + " cannot be certified: " + e.what());
    }
    if (!exact) refuse(k, "the assumption " + identity.display() + " is not the identity up to global phase");
}

void verify_step(std::size_t k, const Proof& proof, const IdentityProver& prover) {
    const std::size_t n = proof.entries.size();
    const auto [l, r] = *proof.entries[k].dependency;
    if (l >= n || r >= n) {
        refuse(k, "it depends on entry " + std::to_string(std::max(l, r)) + " of a proof of " + std::to_string(n) +
                      " entries");
    }
    if (!prover.rewrites_into(proof.entries[k].identity, proof.entries[l].identity, proof.entries[r].identity)) {
        refuse(k, "entries " + std::to_string(l) + " and " + std::to_string(r) +
                      " are not what one rewriting round of " + proof.entries[k].identity.display() + " yields");
    }
}

}  // namespace

void verify_proof(const Proof& proof, const IdentityProver& prover) {
    const std::vector<char> grounded = grounded_entries(proof);
    for (std::size_t k = 0; k < proof.entries.size(); ++k) {
        const ProofEntry& entry = proof.entries[k];
        if (!entry.dependency) {
            verify_assumption(k, entry.identity, prover);
            continue;
        }
        verify_step(k, proof, prover);
        if (!grounded[k]) refuse(k, "its derivation runs in a circle and never reaches the assumptions");
    }
}

}  // namespace eqvora
