#pragma once
/// Exact unitaries and exact comparisons of instruction lists: what certifies that two circuits are equal
/// up to global phase. Qubit permutations enter as swap gates (as `Circ::instrs_with_swaps` spells them).

#include <cstdint>
#include <optional>
#include <span>

#include "circ/instr.h"
#include "exact/exact_unitary.h"

namespace eqvora {

/// The first gate of `instrs` that has no exact form; none when every one has.
std::optional<Gate16> first_inexact_gate(std::span<const Instr> instrs);
/// The least common multiple of `order` and the orders of the gates of `instrs` that have an exact form:
/// folded over several lists, the order of the ring that holds all of them.
std::uint32_t exact_order(std::span<const Instr> instrs, std::uint32_t order = 8);
/// `out` becomes the unitary of `instrs`, applied in order: every gate has an exact form whose order
/// divides the ring's, every qubit is below out.nqubits().
void compute_exact_unitary(std::span<const Instr> instrs, ExactUnitary& out);

/// The outcome of an exact comparison.
struct ExactComparison {
    enum class Verdict { equal, different, inexact } verdict;
    /// The gate without exact form, for `inexact`.
    Gate16 gate;
};

/// Compares the unitaries of two instruction lists on `nqubits` qubits up to global phase, in the ring of
/// their gates. For one comparison; a loop over many reuses two ExactUnitary of one ring instead.
ExactComparison compare_exactly(std::span<const Instr> a, std::span<const Instr> b, std::uint32_t nqubits);

}  // namespace eqvora
