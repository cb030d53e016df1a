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

/// Merges the t, tdg, s, sdg and z gates of the circuit; a merged rotation is written with the gates of
/// `phase_gates` (those of the five it holds), which must be able to write every turn the circuit's own
/// phase gates make. The gates next to those that changed go to `touched`; false when nothing changed.
/// With `only_if_fewer`, the circuit is changed only when merging leaves fewer gates.
bool merge_rotations(GateDag& dag, std::span<const Gate16> phase_gates, std::vector<std::uint32_t>& touched,
                     bool only_if_fewer = false);

}  // namespace eqvora
