#pragma once
/// Simplified equivalence classes: each class a sorted list of circuits relabelled so that its first
/// circuit uses the lowest qubits, and the collection sorted. This is what is checked, stored, exported
/// and turned into identities.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "identity/circ.h"

namespace eqvora {

class Evaluator;
class IdentityCirc;
class RawECCs;
struct StoredCircuit;

/// One class; the first circuit is its representative.
struct ECC {
    std::vector<Circ> circuits;

    /// Each circuit's instructions followed by the swaps that express its permutation relative to the
    /// first circuit's, so that every list implements the class's unitary in the first circuit's frame.
    std::vector<InstrVec> circuits_with_swaps() const;
    /// Circuit k of circuits_with_swaps alone.
    InstrVec circuit_with_swaps(std::size_t k) const;
    /// "ECC {\n" then a tab, the circuit, ",\n" per circuit, then "}".
    std::string display() const;
    friend bool operator==(const ECC&, const ECC&) = default;
};

struct ECCs {
    std::vector<ECC> eccs;
    std::uint32_t nqubits = 0;

    /// Classes that fail a re-check under fresh random states: each circuit, with its swaps, must hash
    /// like the first on the symmetric state and equal it up to global phase on the random state, which
    /// tells qubits apart.
    std::vector<ECC> check() const;
    /// The classes with two or more circuits.
    ECCs filter_single() const;
    /// For each class, each later circuit composed with the inverse of the first, in canonical form,
    /// with the two circuits it came from; sorted.
    std::vector<std::tuple<IdentityCirc, Circ, Circ>> to_identity_circuits() const;
    /// The classes with two or more circuits, separated by " & ".
    std::string display() const;
    friend bool operator==(const ECCs&, const ECCs&) = default;
};

/// Lexicographic circuit order: instruction by instruction (a prefix first), then the permutation.
std::strong_ordering lexicographic_order(const Circ& a, const Circ& b);
/// Collection order: circuit by circuit in lexicographic circuit order, a prefix first.
bool collection_less(const ECC& a, const ECC& b);

/// The Circ of a stored circuit (F, node, B): each qubit q relabelled F⁻¹[q], permutation B∘F.
Circ materialize(const RawECCs& raw, const StoredCircuit& stored);
/// Relabels a class's circuits, in their order, so that the first one uses the lowest qubits.
ECC relabelled_class(std::vector<Circ> circuits);
/// Sorts and relabels one raw class's circuits (the normalization of `simplify`).
ECC normalize_class(const RawECCs& raw, std::span<const StoredCircuit> circuits);
ECCs simplify(const RawECCs& raw);
/// The classes `first` to `last` (excluded) of the raw map's class list, simplified and sorted as
/// `simplify` does all of them.
ECCs simplify(const RawECCs& raw, std::size_t first, std::size_t last);
/// A collection of given classes on `nqubits` qubits: every permutation padded to `nqubits`, each class
/// relabelled and the classes sorted as `simplify` does, the circuits of a class kept in their order (the
/// first is the representative), so that a collection from `simplify` comes back unchanged. An empty
/// class or a circuit on more qubits is a ValueError.
ECCs eccs_from_classes(std::vector<std::vector<Circ>> classes, std::uint32_t nqubits);
/// The circuits of the class of `instrs`, expressed in the frame of `instrs`; none when it has no class.
std::optional<std::vector<Circ>> find_equivalents(const RawECCs& raw, const Evaluator& evaluator,
                                                  std::span<const Instr> instrs);

}  // namespace eqvora
