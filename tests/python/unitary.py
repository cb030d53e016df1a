"""A slow, obviously-correct dense-matrix model of circuits: the oracle for the fast native code.

Conventions: qubit q is bit q of a basis index (qubit 0 least significant); inside a gate's matrix the
first qubit argument is the most significant bit of the local index.
"""

import itertools

import numpy as np


def instr_unitary(matrix: np.ndarray, qubits: list[int], nqubits: int) -> np.ndarray:
    """The 2^n x 2^n unitary of one gate on the given qubits."""
    dim = 2 ** nqubits
    k = len(qubits)
    full = np.zeros((dim, dim), dtype=np.complex128)
    for col in range(dim):
        local_col = sum(((col >> q) & 1) << (k - 1 - t) for t, q in enumerate(qubits))
        for local_row in range(2 ** k):
            row = col
            for t, q in enumerate(qubits):
                bit = (local_row >> (k - 1 - t)) & 1
                row = (row & ~(1 << q)) | (bit << q)
            full[row, col] += matrix[local_row, local_col]
    return full


def circuit_unitary(instrs, nqubits: int) -> np.ndarray:
    """The unitary of a list of eqvora.Instr (applied first to last)."""
    u = np.eye(2 ** nqubits, dtype=np.complex128)
    for instr in instrs:
        u = instr_unitary(instr.gate.matrix, list(instr.qargs), nqubits) @ u
    return u


def permutation_matrix(perm, nqubits: int) -> np.ndarray:
    """The unitary that moves qubit j to qubit perm[j]."""
    dim = 2 ** nqubits
    p = np.zeros((dim, dim))
    for i in range(dim):
        j = sum(((i >> b) & 1) << perm[b] for b in range(nqubits))
        p[j, i] = 1
    return p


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
    gates = [instr_unitary(i.gate.matrix, list(i.qargs), nqubits) for i in instrs]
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
    perms = [permutation_matrix(p, nqubits) for p in itertools.permutations(range(nqubits))]
    canonical = {min(phase_key(p @ u @ q) for p in perms for q in perms) for u in seen.values()}
    return len(canonical)
