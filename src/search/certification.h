#pragma once
/// Exact certificates for collections and identities: every circuit's unitary computed in the cyclotomic
/// integers and compared with no rounding and no chance, where the randomized checks only sample.

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "circ/gate/gates.h"

namespace eqvora {

struct ECCs;
class IdentityCirc;

/// What exact certification made of a list of classes or identities, by position.
struct Certification {
    /// Proven exactly.
    std::vector<std::size_t> certified;
    /// Exactly false, with the reason naming the circuits that differ.
    std::vector<std::pair<std::size_t, std::string>> refuted;
    /// Beyond exact arithmetic, with the reason naming the gate that has no exact form.
    std::vector<std::pair<std::size_t, std::string>> not_certifiable;
};

/// Each class's circuits, each with the swaps of its permutation relative to the first (as `ECCs::check`
/// runs them), compared exactly with the first; classes of one circuit are certified as they stand. On the
/// worker pool.
Certification certify_classes(const ECCs& eccs);

/// Whether the circuit, trailing permutation included, is exactly the identity up to global phase; a
/// ValueError naming the gate when one has no exact form.
bool certify_identity(const IdentityCirc& identity);

/// certify_identity of each identity, by position: refuted when it is not the identity, not certifiable when
/// a gate has no exact form. On the worker pool.
Certification certify_identities(std::span<const IdentityCirc> identities);

/// "gate NAME has no exact form".
std::string inexact_gate_reason(Gate16 gate);

}  // namespace eqvora
