#pragma once
/// Rotation merging: phase gates that act on the same parity of the circuit's path variables (tracked
/// through cx, x and swap; every other gate gives its wires fresh variables) add up wherever they stand,
/// so each parity keeps one rotation, at its first place, written with the fewest available phase gates.
/// Exact up to global phase.

#include <cstdint>
#include <span>
#include <vector>

#include "circ/gate/gates.h"
#include "optimize/gate_dag.h"

namespace eqvora {

/// The circuit with its t, tdg, s, sdg and z gates merged; a merged rotation is written with the gates of
/// `phase_gates` (those of the five it holds).
std::vector<FlatGate> merge_rotations(std::uint32_t nqubits, std::span<const FlatGate> gates,
                                      std::span<const Gate16> phase_gates);

}  // namespace eqvora
