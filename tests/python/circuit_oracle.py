"""Slow, obviously correct references for circuit tests: dense unitaries built gate by gate with NumPy."""

import random
import re

import numpy as np
import pytest

import eqvora
from eqvora import Circ, Gate


def failure(message):
    return pytest.raises(eqvora.InternalFailure, match="^" + re.escape(message) + "$")


def gate(name):
    return Gate.from_name(name)


def perm_of(circ):
    """The trailing permutation, read off the display form "Circuit { ... (p0 p1 ...) }"."""
    text = re.search(r"\(([0-9 ]*)\) }$", str(circ)).group(1)
    return [int(v) for v in text.split()]


def instrs_of(circ):
    return [circ[i] for i in range(len(circ))]


def gate_unitary(instr, n):
    """The 2^n x 2^n unitary of one instruction (its first qubit is the high bit of the gate matrix)."""
    qubits = list(instr.qargs)
    matrix = instr.gate.matrix
    size = 1 << n
    unitary = np.zeros((size, size), dtype=complex)
    for col in range(size):
        local_col = sum(((col >> q) & 1) << (len(qubits) - 1 - t) for t, q in enumerate(qubits))
        for local_row in range(1 << len(qubits)):
            row = col
            for t, q in enumerate(qubits):
                bit = (local_row >> (len(qubits) - 1 - t)) & 1
                row = (row & ~(1 << q)) | (bit << q)
            unitary[row, col] += matrix[local_row, local_col]
    return unitary


def perm_unitary(perm, n):
    """Moves qubit j to qubit perm[j] (positions beyond the permutation stay)."""
    perm = list(perm) + list(range(len(perm), n))
    size = 1 << n
    unitary = np.zeros((size, size))
    for x in range(size):
        unitary[sum(((x >> j) & 1) << perm[j] for j in range(n)), x] = 1
    return unitary


def circ_unitary(circ, n=None):
    """Instructions first to last, then the trailing permutation."""
    n = circ.nqubits() if n is None else n
    unitary = np.eye(1 << n, dtype=complex)
    for instr in instrs_of(circ):
        unitary = gate_unitary(instr, n) @ unitary
    return perm_unitary(perm_of(circ), n) @ unitary


def is_global_phase(unitary):
    phase = unitary[0, 0]
    return abs(abs(phase) - 1) < 1e-9 and np.allclose(unitary, phase * np.eye(len(unitary)))


SINGLE = ["h", "t", "x", "s"]
PAIRS = ["cx", "cz", "swap"]


def random_circ(rng, n, length, pairs=PAIRS):
    instrs = []
    for _ in range(length):
        if n >= 2 and rng.random() < 0.5:
            a, b = rng.sample(range(n), 2)
            instrs.append(gate(rng.choice(pairs))(a, b))
        else:
            instrs.append(gate(rng.choice(SINGLE))(rng.randrange(n)))
    perm = list(range(n))
    rng.shuffle(perm)
    return Circ(instrs, perm)


def random_circs(seed, count, max_qubits=3, max_len=5):
    rng = random.Random(seed)
    return [random_circ(rng, rng.randint(1, max_qubits), rng.randint(0, max_len)) for _ in range(count)]
