#pragma once
/// Transformations: a source circuit that the optimizer looks for in a big circuit and a target circuit
/// it puts in its place, equal up to global phase once the target's output wires are permuted. They come
/// from equivalence classes (each circuit paired with the class's representative, both ways) or from
/// identities (each cut of an identity into two halves), and are indexed by their first gate.

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "identity/circ.h"
#include "optimize/gate_dag.h"

namespace eqvora {

struct ECCs;
class IdentityCirc;

/// Transformations act on at most this many qubits and have at most this many gates a side.
inline constexpr std::uint32_t MAX_RULE_QUBITS = 8;
inline constexpr std::uint32_t MAX_RULE_GATES = 24;
inline constexpr std::uint8_t NO_LINK = 0xFF;

/// A gate of a source pattern with its neighbours on each of its wires inside the pattern (NO_LINK at the
/// pattern's edge).
struct PatternGate {
    OpId op = 0;
    std::uint8_t arity = 0;
    std::array<std::uint8_t, 2> qubits{NO_LINK, NO_LINK};
    std::array<std::uint8_t, 2> next_gate{NO_LINK, NO_LINK};
    std::array<std::uint8_t, 2> next_slot{0, 0};
    std::array<std::uint8_t, 2> prev_gate{NO_LINK, NO_LINK};
    std::array<std::uint8_t, 2> prev_slot{0, 0};
};

struct Transformation {
    std::vector<PatternGate> source;
    InstrVec target;
    /// Entry q: the target's wire whose output replaces the source's output on wire q.
    std::array<std::uint8_t, MAX_RULE_QUBITS> wire_map{};
    /// The source's wires: first and last pattern gate on each (NO_LINK when unused), with slots.
    std::array<std::uint8_t, MAX_RULE_QUBITS> first_gate{}, first_slot{}, last_gate{}, last_slot{};
    std::uint32_t nqubits = 0;
};

class RuleSet {
   public:
    /// Both ways between each circuit of a class and the class's representative.
    static RuleSet from_eccs(const ECCs& eccs);
    /// For each identity and each cut into a first part and a rest, the first part to the rest inverted.
    static RuleSet from_identities(std::span<const IdentityCirc> identities);

    std::span<const Transformation> rules() const { return rules_; }
    /// The transformations whose source starts with `op`.
    std::span<const std::uint32_t> starting_with(OpId op) const;
    /// Every gate that occurs in a transformation.
    std::vector<Gate16> gates() const;
    /// Pairs that failed the check on random states and were left out (none for a sound collection).
    std::size_t rejected() const { return rejected_; }

   private:
    /// Adds `from` → `to` when `from_frame` then `from` equals `to_frame` then `to`, where each frame maps a
    /// final wire to the circuit's wire that holds its value.
    void add(std::span<const Instr> from, std::span<const std::uint8_t> from_frame, std::span<const Instr> to,
             std::span<const std::uint8_t> to_frame, std::uint32_t nqubits);
    void index();

    std::vector<Transformation> rules_;
    std::unordered_map<OpId, std::vector<std::uint32_t>> by_first_op_;
    std::size_t rejected_ = 0;
};

}  // namespace eqvora
