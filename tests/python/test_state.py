import cmath
import math
import os
import re

import numpy as np
import pytest

import eqvora
from eqvora import Gate, Instr, StateVec

QUANTUM = 2.0**-24


def failure(message):
    return pytest.raises(eqvora.InternalFailure, match="^" + re.escape(message) + "$")


def gate(name):
    return Gate.from_name(name)


def amplitudes(state):
    return np.array([state[i] for i in range(state.len())])


def state_from(vector):
    vector = np.asarray(vector, dtype=complex)
    return StateVec(vector.real.tolist(), vector.imag.tolist())


def dense_unitary(matrix, qubits, nqubits):
    """The full 2^n x 2^n unitary of a gate on `qubits` (first argument = most significant local bit)."""
    size = 1 << nqubits
    mask = sum(1 << q for q in qubits)

    def local(i):
        return sum(((i >> q) & 1) << (len(qubits) - 1 - t) for t, q in enumerate(qubits))

    unitary = np.zeros((size, size), dtype=complex)
    for i in range(size):
        for j in range(size):
            if i & ~mask == j & ~mask:
                unitary[i, j] = matrix[local(i), local(j)]
    return unitary


# --- construction, text forms and item access -----------------------------------------------------------------


def test_zero_qubit_state():
    s = StateVec([1.0], [0.0])
    assert (s.nqubits(), s.len(), str(s)) == (0, 1, "[1.0000]")
    assert s.hash_value() == 9978886259863672841


@pytest.mark.parametrize(
    "re_, im_, message",
    [
        ([], [], "Length must be a power of 2"),
        ([1, 0, 0], [0, 0, 0], "Length must be a power of 2"),
        (
            [1, 0],
            [0],
            "assertion `left == right` failed: Real and imaginary parts must have the same length\n  left: 2\n right: 1",
        ),
    ],
)
def test_constructor_failures(re_, im_, message):
    with failure(message):
        StateVec(re_, im_)


def test_constructor_takes_sequences_but_not_str():
    s = StateVec(re=np.array([0.6, 0.0]), im=(0, 0.8))
    assert str(s) == "[0.6000, 0.8000j]"
    with pytest.raises(TypeError):
        StateVec("10", [0.0, 0.0])


@pytest.mark.parametrize(
    "re_, im_, text",
    [
        ([0.25, 0.0], [-0.5, 0.0], "[0.2500-0.5000j, 0.0000]"),
        ([-0.0, 1e-9], [0.0, 0.5], "[-0.0000, 0.5000j]"),
        ([0.03125, 0.0], [0.0, 0.0], "[0.0312, 0.0000]"),  # an exact tie rounds to even
        ([0.12345, -0.99995], [0.00005, 0.0], "[0.1235+0.0001j, -1.0000]"),
        ([math.nan, math.inf], [0.0, math.inf], "[NaN, inf+infj]"),
        ([1.0, -math.inf], [math.nan, -math.inf], "[1.0000NaNj, -inf-infj]"),
    ],
)
def test_str(re_, im_, text):
    assert str(StateVec(re_, im_)) == text


def test_item_access():
    s = StateVec([0.0] * 4, [0.0] * 4)
    s[1] = 0.5 - 0.25j
    s[2] = 3
    s[3] = np.float64(0.5)
    assert [s[i] for i in range(4)] == [0j, 0.5 - 0.25j, 3 + 0j, 0.5 + 0j]
    assert isinstance(s[0], complex)
    with failure("index out of bounds: the len is 4 but the index is 4"):
        s[4]
    with failure("index out of bounds: the len is 4 but the index is 7"):
        s[7] = 1.0
    with pytest.raises(OverflowError):
        s[-1]
    with pytest.raises(TypeError):
        s[0] = "x"
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del s[0]


def test_docstrings():
    assert StateVec.__doc__ == "Complex state vector used for randomized circuit evaluation."
    assert StateVec.__text_signature__ == "(re, im)"
    assert StateVec.normalize.__doc__.startswith("Normalizes the state vector in place.\n\nNormalization ensures")
    assert StateVec.normalize.__doc__.endswith("If the vector has zero length, this function does nothing.")
    assert StateVec.random.__doc__ == "Creates a random normalized state."
    assert StateVec.__getitem__.__doc__ == "Returns one amplitude as Python `complex`."
    assert StateVec.__imul__.__doc__ == "In-place application of one instruction."


# --- normalization, equality and hashing ----------------------------------------------------------------------


def test_normalize_arg_uses_last_amplitude_when_first_vanishes():
    s = StateVec([0, 0, 0, 0], [0, 0, 0, 1])
    s.normalize_arg()
    assert [s[i] for i in range(4)] == [0j, 0j, 0j, 1 + 0j]
    assert math.copysign(1.0, s[0].imag) == 1.0


def test_normalize_arg_uses_direction_of_sum_when_both_ends_vanish():
    s = StateVec([0, 0.3, 0.4, 0], [0, 0.3, 0.4, 0])
    s.normalize_arg()
    total = s[1] + s[2]
    assert abs(total.imag) < 1e-15 and total.real > 0


def test_normalize_makes_unit_norm_and_real_first_amplitude():
    s = StateVec([3.0, 1.0, -2.0, 0.5], [4.0, -1.0, 0.0, 2.0])
    assert not s.check()
    s.normalize()
    assert s.check()
    assert s[0].imag == 0.0 and s[0].real > 0
    np.testing.assert_allclose(abs(amplitudes(s)) ** 2, np.array([25, 2, 4, 4.25]) / 35.25)


def test_normalize_of_zero_vector_gives_nan():
    s = StateVec([0.0, 0.0], [0.0, 0.0])
    s.normalize()
    assert math.isnan(s[1].real)


@pytest.mark.parametrize("n", [0, 1, 3])
def test_random_states(n):
    s = StateVec.random(n)
    assert s.nqubits() == n and s.check() and s[0].imag == 0.0
    sym = StateVec.random_symmetric(n)
    assert sym.check() and sym[0].imag == 0.0


def test_random_symmetric_depends_on_hamming_weight():
    s = StateVec.random_symmetric(3)
    assert s[1] == s[2] == s[4]
    assert s[3] == s[5] == s[6]


def test_random_refuses_32_qubits():
    with failure("Number of qubits too large, resulting in overflow for state vector size."):
        StateVec.random(32)


def test_equality_and_hash_follow_quantization():
    base = StateVec([0.5, 0.25], [0.0, -0.125])
    near = StateVec([0.5 + QUANTUM / 4, 0.25], [-0.0, -0.125])
    far = StateVec([0.5 + QUANTUM, 0.25], [0.0, -0.125])
    assert base == near and not (base != near)
    assert base.hash_value() == near.hash_value()
    assert base != far
    assert base != StateVec([0.5, 0.25, 0, 0], [0.0, -0.125, 0, 0])
    assert (base == 1) is False
    with pytest.raises(TypeError):
        base < near


def test_clone_is_independent():
    s = StateVec.random(2)
    c = s.clone()
    c[0] = 5.0
    assert s[0] != c[0] and s != c


# --- gate application -----------------------------------------------------------------------------------------

ONE_QUBIT = ["i", "h", "x", "z", "y", "s", "sdg", "t", "tdg", "t1/2", "rz(pi/3)"]
TWO_QUBIT = ["cx", "cz", "cy", "cs", "csdg", "swap"]
PLACEMENTS = [(g, (q,)) for g in ONE_QUBIT for q in range(3)] + [
    (g, pair) for g in TWO_QUBIT for pair in [(0, 1), (1, 0), (0, 2), (2, 1)]
]


@pytest.mark.parametrize("name, qubits", PLACEMENTS)
def test_gate_application_matches_dense_unitary(name, qubits):
    g = gate(name)
    s = StateVec.random(3)
    expected = dense_unitary(g.matrix, qubits, 3) @ amplitudes(s)
    s *= g(*qubits)
    np.testing.assert_allclose(amplitudes(s), expected, atol=1e-14)


def test_user_matrix_gate_uses_first_argument_as_high_bit():
    # A non-symmetric 4x4 matrix: column c is e_c scaled and rotated, so any index mix-up shows.
    matrix = np.roll(np.diag([1, 1j, -1, -1j]), 1, axis=0).astype(complex)
    user = Gate("roll", [], matrix)
    s = StateVec.random(3)
    expected = dense_unitary(matrix, (1, 0), 3) @ amplitudes(s)
    s *= user(1, 0)
    np.testing.assert_allclose(amplitudes(s), expected, atol=1e-14)
    # State index 2 (only qubit 1 set) is local index 2: basis |2> goes to local |3>, state index 3.
    basis = state_from(np.eye(8)[2])
    basis *= user(1, 0)
    np.testing.assert_allclose(amplitudes(basis), -np.eye(8)[3], atol=0)


def test_user_cx_matrix_is_the_builtin_cx():
    assert Gate("mycx", [], gate("cx").matrix) == gate("cx")


@pytest.mark.parametrize(
    "instr, index, expected",
    [(("cx", 0, 1), 1, 3), (("cx", 0, 1), 2, 2), (("cx", 1, 0), 2, 3), (("swap", 0, 2), 1, 4), (("swap", 0, 2), 4, 1)],
)
def test_two_qubit_gates_move_basis_states(instr, index, expected):
    name, *qubits = instr
    s = state_from(np.eye(8)[index])
    s *= gate(name)(*qubits)
    assert s == state_from(np.eye(8)[expected])


def test_h_twice_returns_within_one_quantum():
    s = StateVec.random(3)
    t = s.clone()
    t *= gate("h")(0)
    t *= gate("h")(0)
    np.testing.assert_allclose(amplitudes(t), amplitudes(s), atol=QUANTUM, rtol=0)


def test_s_then_sdg_is_exact_and_t_twice_is_s():
    s = StateVec.random(2)
    t = s.clone()
    t *= gate("s")(1)
    t *= gate("sdg")(1)
    assert [t[i] for i in range(4)] == [s[i] for i in range(4)]
    u, v = s.clone(), s.clone()
    u *= gate("t")(0)
    u *= gate("t")(0)
    v *= gate("s")(0)
    np.testing.assert_allclose(amplitudes(u), amplitudes(v), atol=1e-15)


def test_imul_returns_the_same_object_and_refuses_other_operands():
    s = StateVec.random(1)
    alias = s
    s *= gate("x")(0)
    assert s is alias
    with pytest.raises(TypeError):
        s *= 2
    with pytest.raises(TypeError):
        s *= gate("x")


@pytest.mark.parametrize("instr", [("h", 3), ("cx", 0, 3), ("swap", 3, 0)])
def test_out_of_range_qubit_fails_and_leaves_state_unchanged(instr):
    name, *qubits = instr
    s = StateVec.random(3)
    before = amplitudes(s)
    with failure(f"index out of bounds: the len is 8 but the index is {1 << max(qubits)}"):
        s *= gate(name)(*qubits)
    np.testing.assert_array_equal(amplitudes(s), before)


def test_repeated_qubit_is_refused():
    s = StateVec.random(2)
    with failure("Qubit arguments must be unique"):
        s *= gate("cx")(1, 1)


def test_zero_qubit_gate_is_unsupported():
    scalar = Gate("global", [], np.array([[cmath.exp(0.3j)]]))
    s = StateVec.random(1)
    with failure("Unsupported number of qubits: 0"):
        s *= scalar()


def test_a_state_larger_than_memory_is_refused_early():
    memory = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    if memory >= 2**35:
        pytest.skip("this machine could hold a 31-qubit state")
    with pytest.raises(ValueError, match="^A state vector of 31 qubits needs 32768 MiB, more than this machine's memory$"):
        eqvora.StateVec.random(31)
