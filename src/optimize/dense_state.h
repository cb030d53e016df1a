#pragma once
/// A plain state vector of a few qubits for checking transformations: gates applied by their dense
/// matrices (qubit 0 the least significant index bit, a gate's first qubit the most significant bit of
/// its matrix index), so that a rule is never trusted on the strength of how it was derived.

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "circ/instr.h"

namespace eqvora {

class Rng;

using Amplitudes = std::vector<std::complex<double>>;

/// A random normalized state of `nqubits` qubits.
Amplitudes random_amplitudes(std::uint32_t nqubits, Rng& rng);
/// Applies the instructions in order.
void apply_instrs(Amplitudes& state, std::span<const Instr> instrs);
/// |<a|b>|, for normalized states 1 exactly when they are equal up to global phase.
double overlap_modulus(const Amplitudes& a, const Amplitudes& b);

}  // namespace eqvora
