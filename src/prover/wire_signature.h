#pragma once
/// Wire signatures: a cheap test that a cut-out block has no rule, made before its canonical form is
/// looked up.
///
/// Read each qubit of a circuit as the sequence of (gate, argument position) of the instructions on it; the
/// signature combines these sequences, ignoring which qubit carries which. Relabelling qubits and
/// exchanging neighbours on disjoint qubits leave every sequence as it is, so a swap-free block and its
/// canonical form (the rule key it would be looked up under) share their signature. Three blocks in four
/// have a signature no key has, and the test costs a fraction of a lookup.

#include <cstdint>
#include <optional>
#include <span>

#include "circ/instr.h"

namespace eqvora {

/// The signature of the circuit, or none when it holds a swap (the canonical form drops swaps, which
/// changes the wires) or a qubit from 8 up (which no circuit of the prover uses).
std::optional<std::uint64_t> wire_signature(std::span<const Instr> instrs);

}  // namespace eqvora
