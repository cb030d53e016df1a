"""Class counting by brute force over dense unitaries: the oracle for the searches.

Conventions (those of circuit_oracle): qubit q is bit q of a basis index; inside a gate's matrix the first
qubit argument is the most significant bit of the local index.
"""

import itertools

import numpy as np

from circuit_oracle import gate_unitary, perm_unitary


def circuit_unitary(instrs, nqubits: int) -> np.ndarray:
    """The unitary of a list of eqvora.Instr (applied first to last)."""
    u = np.eye(2 ** nqubits, dtype=np.complex128)
    for instr in instrs:
        u = gate_unitary(instr, nqubits) @ u
    return u


def phase_key(u: np.ndarray) -> tuple:
    """A hashable form of u up to global phase."""
    flat = np.asarray(u, dtype=np.complex128).flatten()
    pivot = flat[np.argmax(np.abs(flat) > 1e-6)]
    normalized = flat * (abs(pivot) / pivot)
    return tuple(np.round(normalized, 6).view(np.float64) + 0.0)


def count_classes(instrs, nqubits: int, max_size: int, up_to_permutations: bool) -> int:
    """Distinct unitaries of all circuits of at most max_size instructions (the empty one included), up to
    global phase and, optionally, qubit permutations at input and output."""
    identity = np.eye(2 ** nqubits, dtype=np.complex128)
    level = {phase_key(identity): identity}
    seen = dict(level)
    gates = [gate_unitary(i, nqubits) for i in instrs]
    for _ in range(max_size):
        nxt = {}
        for u in level.values():
            for g in gates:
                v = g @ u
                key = phase_key(v)
                if key not in seen:
                    seen[key] = v
                    nxt[key] = v
        level = nxt
    if not up_to_permutations:
        return len(seen)
    perms = [perm_unitary(p, nqubits) for p in itertools.permutations(range(nqubits))]
    canonical = {min(phase_key(p @ u @ q) for p in perms for q in perms) for u in seen.values()}
    return len(canonical)
