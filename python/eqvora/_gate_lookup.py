"""Gates known by their unitary: what every reader of foreign circuits (Qiskit, Cirq, OpenQASM) uses to turn
an operation's matrix into an eqvora gate, among every gate of the registry, user-defined ones included."""

from __future__ import annotations

import math
from fractions import Fraction

import numpy as np
from numpy.typing import NDArray

from .eqvora import Gate

# The registry's tolerance: gates whose matrices agree to 2^-24 per entry are one gate.
TOLERANCE = 2.0**-24
# An angle within this of a fraction of pi with a denominator up to MAX_DENOMINATOR is written as one.
FRACTION_TOLERANCE = 1e-12
MAX_DENOMINATOR = 64

# The registered gates and their matrices, in identifier order. Gates are never unregistered, so the list
# only grows: each lookup first appends the gates registered since the last one.
_known: list[tuple[Gate, NDArray[np.complex128]]] = []


def _registered() -> list[tuple[Gate, NDArray[np.complex128]]]:
    _known.extend((gate, gate.matrix) for gate in Gate._registered(len(_known)))
    return _known


def _equal_up_to_phase(candidate: NDArray[np.complex128], matrix: NDArray[np.complex128]) -> bool:
    if candidate.shape != matrix.shape:
        return False
    overlap = np.vdot(candidate, matrix)
    if not abs(overlap) >= 0.5:  # also for a matrix holding NaN
        return False
    phase = overlap / abs(overlap)
    return bool(np.max(np.abs(candidate * phase - matrix)) <= TOLERANCE)


def gate_of_matrix(matrix: NDArray[np.complex128], define_gates: bool = False) -> Gate | None:
    """The registered gate (the first in identifier order) whose matrix equals `matrix` (first argument most
    significant) up to global phase. With `define_gates`, a one-qubit phase gate that no gate matches is
    registered by `define_phase_gate`; otherwise None."""
    for gate, candidate in _registered():
        if _equal_up_to_phase(candidate, matrix):
            return gate
    if define_gates:
        angle = phase_gate_angle(matrix)
        if angle is not None:
            return define_phase_gate(angle)
    return None


def phase_gate_angle(matrix: NDArray[np.complex128]) -> float | None:
    """a in (-pi, pi] when `matrix` is diag(1, e^(ia)) up to global phase, otherwise None."""
    if matrix.shape != (2, 2) or max(abs(matrix[0, 1]), abs(matrix[1, 0])) > TOLERANCE or abs(matrix[0, 0]) < 0.5:
        return None
    angle = float(np.angle(matrix[1, 1] / matrix[0, 0]))
    return math.pi if angle <= -math.pi else angle


def angle_text(angle: float) -> str:
    """`angle` as a fraction of pi when it is one within 1e-12 with a denominator up to 64 (``3*pi/8``,
    ``-pi/7``, ``pi``), otherwise the shortest decimal that reads back to the same float."""
    fraction = _fraction_of_pi(angle)
    if fraction is None:
        return repr(angle)
    sign = "-" if fraction < 0 else ""
    numerator = "pi" if abs(fraction.numerator) == 1 else f"{abs(fraction.numerator)}*pi"
    return sign + numerator + ("" if fraction.denominator == 1 else f"/{fraction.denominator}")


def _fraction_of_pi(angle: float) -> Fraction | None:
    for denominator in range(1, MAX_DENOMINATOR + 1):
        numerator = round(angle / math.pi * denominator)
        if abs(angle - numerator * math.pi / denominator) <= FRACTION_TOLERANCE:
            return Fraction(numerator, denominator)
    return None


def _phase_matrix(angle: float) -> NDArray[np.complex128]:
    return np.array([[1, 0], [0, np.exp(1j * angle)]], dtype=np.complex128)


def define_phase_gate(angle: float) -> Gate:
    """Registers the phase gate diag(1, e^(ia)) as ``rz(<a>)`` together with ``rz(<-a>)``, so that each is
    the other's adjoint (registration finds a gate of the same matrix instead of adding one)."""
    fraction = _fraction_of_pi(angle)
    exact = angle if fraction is None else float(fraction) * math.pi
    gate = Gate("rz", [angle_text(exact)], _phase_matrix(exact))
    Gate("rz", [angle_text(-exact)], _phase_matrix(-exact))
    return gate


def phase_angle(gate: Gate) -> float | None:
    """θ when the gate is the one-qubit phase gate diag(1, e^(iθ)), otherwise None."""
    m = gate.matrix
    if m.shape != (2, 2) or m[0, 1] != 0 or m[1, 0] != 0 or m[0, 0] != 1:
        return None
    return float(np.angle(m[1, 1]))
