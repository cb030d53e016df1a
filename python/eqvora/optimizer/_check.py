"""The check of a result against its input on a random state, when the circuit is small enough to simulate."""

from __future__ import annotations

import numpy as np
from numpy.typing import NDArray

from ..eqvora import _optimize
from ._circuits import FlatCircuit

# The check runs when gates × 2^qubits is at most this (about a second of NumPy work).
CHECK_BUDGET = 2**26
# Two normalized states overlapping by less than this differ.
SAME_STATE = 1 - 1e-6


def _matrices(flat: FlatCircuit, ops: list[int]) -> dict[int, NDArray[np.complex128] | None]:
    out: dict[int, NDArray[np.complex128] | None] = {}
    for op in set(ops):
        if op >= _optimize.FOREIGN_OP_BASE:
            foreign = flat.foreign[op - _optimize.FOREIGN_OP_BASE]
            barrier = foreign.operation.name == "barrier"
            out[op] = np.eye(1, dtype=np.complex128) if barrier else foreign.unitary
        else:
            out[op] = np.asarray(_optimize.gate_of_id(op).matrix, dtype=np.complex128)
    return out


def _run(state: NDArray[np.complex128], n: int, ops: list[int], qubits: list[list[int]],
         matrices: dict[int, NDArray[np.complex128] | None]) -> NDArray[np.complex128]:
    """Applies the operations to a state of shape (2,)*n whose axis k is qubit n-1-k."""
    for op, on in zip(ops, qubits):
        m = matrices[op]
        if m is None or m.shape == (1, 1):
            continue
        k = len(on)
        axes = [n - 1 - q for q in on]
        tensor = m.reshape((2,) * (2 * k))
        state = np.moveaxis(np.tensordot(tensor, state, axes=(list(range(k, 2 * k)), axes)), list(range(k)), axes)
    return state


def check(flat: FlatCircuit, ops: list[int], qubits: list[list[int]], wire_map: list[int], seed: int) -> str:
    """"equal" when the result (followed by its wire map) acts like the input on a random state, "unequal"
    when not, "unchecked" when the circuits are too big or hold operations without a unitary."""
    n = flat.nqubits
    if (len(flat.ops) + len(ops)) * 2**n > CHECK_BUDGET:
        return "unchecked"
    matrices = _matrices(flat, flat.ops + ops)
    if any(m is None for m in matrices.values()):
        return "unchecked"
    rng = np.random.default_rng(seed)
    state = rng.normal(size=(2,) * n) + 1j * rng.normal(size=(2,) * n)
    state /= np.linalg.norm(state)
    expected = _run(state, n, flat.ops, flat.qubits, matrices)
    got = _run(state, n, ops, qubits, matrices)
    # Wire q of the result holds the input's output wire wire_map[q].
    got = np.transpose(got, [n - 1 - wire_map.index(n - 1 - k) for k in range(n)]) if wire_map else got
    overlap = abs(np.vdot(expected, got))
    return "equal" if overlap > SAME_STATE else "unequal"
