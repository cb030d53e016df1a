"""Gates known by their unitary: what every reader of foreign circuits (Qiskit, Cirq, OpenQASM) uses to turn
an operation's matrix into an eqvora gate."""

from __future__ import annotations


import numpy as np
from numpy.typing import NDArray

from ._gates import builtin_gates
from ._optional import once
from .eqvora import Gate

# The registry's tolerance: gates whose matrices agree to 2^-24 per entry are one gate.
TOLERANCE = 2.0**-24


@once
def _builtin_gates() -> tuple[tuple[Gate, NDArray[np.complex128]], ...]:
    return tuple((gate, gate.matrix) for gate in builtin_gates().values())


def gate_of_matrix(matrix: NDArray[np.complex128]) -> Gate | None:
    """The built-in gate whose matrix equals `matrix` (first argument most significant) up to global phase."""
    for gate, candidate in _builtin_gates():
        if candidate.shape != matrix.shape:
            continue
        overlap = np.vdot(candidate, matrix)
        if abs(overlap) < 0.5:
            continue
        phase = overlap / abs(overlap)
        if np.max(np.abs(candidate * phase - matrix)) <= TOLERANCE:
            return gate
    return None


def phase_angle(gate: Gate) -> float | None:
    """θ when the gate is the one-qubit phase gate diag(1, e^(iθ)), otherwise None."""
    m = gate.matrix
    if m.shape != (2, 2) or m[0, 1] != 0 or m[1, 0] != 0 or m[0, 0] != 1:
        return None
    return float(np.angle(m[1, 1]))
