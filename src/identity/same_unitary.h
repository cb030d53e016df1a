#pragma once
/// The one randomized test of "these two circuits implement the same unitary": collections, the readers of
/// user classes and rule files, and the command line's identities all decide with it.

#include "identity/circ.h"

namespace eqvora {

class Rng;

/// How far below 1 the overlap modulus of two unit states equal up to global phase may fall by rounding.
/// Circuits that differ give a random state an overlap far below it (for a qubit relabelling, about the
/// overlap of two random states).
inline constexpr double SAME_STATE_TOLERANCE = 1e-6;

/// Whether `b` implements `a`'s unitary up to global phase, trailing permutations included, judged on two
/// random states of the qubits either circuit touches (a wrong answer needs both states to fall, by chance,
/// within the tolerance of each other).
bool same_unitary(const Circ& a, const Circ& b, Rng& rng);

}  // namespace eqvora
