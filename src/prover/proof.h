#pragma once
/// An exported derivation: a list of identities in which each entry is either an assumption or derived
/// from two other entries (the rewritten identity and the identity of the rule applied). Entry 0 of an
/// exported proof is the identity that was proved.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "identity/identity_circ.h"

namespace eqvora {

class IdentityProver;

struct ProofEntry {
    IdentityCirc identity;
    /// Positions of the two entries it is derived from; none for an assumption.
    std::optional<std::pair<std::size_t, std::size_t>> dependency;
};

struct Proof {
    /// Kept as given: a proof built by hand may hold any positions.
    std::vector<ProofEntry> entries;

    /// One line per entry: "k: Identity { ... } <- lhs, rhs" or "k: Identity { ... } <- ASSUME".
    std::string display() const;
};

/// Replays `proof` against `prover`. Each derived entry k with positions (l, r) must come from one rewriting
/// round of entry k with no size bound, entries l and r being the rewritten identity and the rule's identity
/// in either order, and no entry's derivation may run in a circle; each assumed entry must be one of the
/// prover's assumptions and certified exactly. Throws ValueError "entry K: ..." for the first entry that
/// fails.
void verify_proof(const Proof& proof, const IdentityProver& prover);

/// A proof of `target` from the prover's assumptions, or none when `target` cannot be proved within the
/// limits of `prove_with_visited`. Prints a line every 50 expansions of its search; a proved identity whose
/// derivation cannot be rebuilt within `count_limit` identities is an internal failure.
std::optional<Proof> export_proof(const IdentityProver& prover, const IdentityCirc& target,
                                  std::size_t additional_size, std::uint64_t count_limit);

}  // namespace eqvora
