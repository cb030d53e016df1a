#pragma once
/// Applies gates to state vectors in place: dedicated kernels for the nine frequent built-in gates (no
/// complex multiplication, no registry lock) and a generic dense-matrix kernel for one to three qubits.
/// The first qubit argument of a gate is the most significant bit of its matrix index.

#include <cstdint>
#include <span>

#include "circ/gate/gates.h"
#include "circ/instr.h"
#include "state/state_vec.h"

namespace eqvora {

/// Applies one instruction (its qubit count read from its qubit slots).
void apply(StateVec& state, Instr instr);
/// Applies `gate` to the first `k` entries of `qubits`.
void apply_gate(StateVec& state, std::span<const std::uint32_t> qubits, std::uint32_t k, Gate16 gate);
/// The generic kernel: multiplies every group of 2^k amplitudes by `matrix` (k = 1, 2 or 3).
void apply_matrix(StateVec& state, std::span<const std::uint32_t> qubits, std::uint32_t k,
                  const Matrix& matrix);
/// The adjoint of `gate`; the dedicated gates answer from the kernel table without taking the registry lock.
Gate16 adjoint_gate(Gate16 gate);

}  // namespace eqvora
