import math

import numpy as np
import pytest

import eqvora
from conftest import internal_failure

Gate = eqvora.Gate
R = 0.7071067811865476

BUILTINS = [
    (0, "i", "i", 0), (1, "h", "h", 1), (2, "x", "x", 2), (3, "z", "z", 3), (4, "y", "y", 4), (5, "s", "s", 6),
    (6, "sdg", "sdg", 5), (7, "t", "t", 8), (8, "tdg", "tdg", 7), (9, "cx", "cx", 9), (10, "cz", "cz", 10),
    (11, "cy", "cy", 11), (12, "cs", "cs", 13), (13, "csdg", "csdg", 12), (14, "swap", "swap", 14),
    (15, "t1/2", "t1/2", 16), (16, "tdg1/2", "tdg1/2", 15), (17, "rz", "rz(pi/3)", 18), (18, "rz", "rz(-pi/3)", 17),
    (19, "rz", "rz(pi/5)", 20), (20, "rz", "rz(-pi/5)", 19), (21, "rz", "rz(pi/16)", 22), (22, "rz", "rz(-pi/16)", 21),
]
DISPLAY = {gid: display for gid, _, display, _ in BUILTINS}


@pytest.mark.parametrize("gid, name, display, adjoint", BUILTINS)
def test_builtin_table(gid, name, display, adjoint):
    gate = Gate.from_name(display)
    assert gate.name == name and str(gate) == display
    assert gate == Gate.from_name(display) and gate != Gate.from_name("h" if display != "h" else "x")
    assert str(gate.adjoint()) == DISPLAY[adjoint]
    matrix = gate.matrix
    assert matrix.dtype == np.complex128 and matrix.shape == (2 ** gate.nqargs,) * 2
    assert np.allclose(matrix @ matrix.conj().T, np.eye(matrix.shape[0]))
    assert np.array_equal(gate.adjoint().matrix, matrix.conj().T)


def test_builtin_gates_lists_the_table_by_display_name():
    gates = eqvora.builtin_gates()
    assert list(gates) == [display for _, _, display, _ in BUILTINS]
    assert all(gate == Gate.from_name(display) for display, gate in gates.items())
    assert (gates["cx"].nqargs, gates["h"].params, gates["rz(-pi/5)"].params) == (2, [], ["-pi/5"])


def test_bit_exact_constants():
    assert Gate.from_name("h").matrix[1, 1] == -R
    assert Gate.from_name("t").matrix[1, 1] == complex(R, R)
    assert Gate.from_name("t1/2").matrix[1, 1] == complex(0.9238795325112867, 0.3826834323650898)
    assert Gate.from_name("rz(pi/16)").matrix[1, 1] == complex(0.9807852804032304, 0.19509032201612825)
    cx = Gate.from_name("cx").matrix
    assert cx[2, 3] == 1 and cx[3, 2] == 1 and cx[2, 2] == 0


def test_lookup_by_display_form():
    assert Gate.from_name("rz") is None
    assert Gate.from_name("rz(pi/3)").params == ["pi/3"]
    assert Gate.from_name("nonexistent") is None
    assert Gate.from_name("h").nqargs == 1 and Gate.from_name("swap").nqargs == 2


def test_registration_deduplicates_by_matrix():
    x = np.array([[0, 1], [1, 0]], dtype=np.complex128)
    mynot = Gate("mynot", [], x)
    assert mynot == Gate.from_name("x") and mynot.name == "x"
    nudged = x.copy()
    nudged[0, 1] += 1e-9
    assert Gate("other", [], nudged) == Gate.from_name("x")
    assert Gate("mynot", [], x.T.copy()) == mynot


def test_user_gate_and_its_adjoint():
    m = np.array([[1, 0], [0, np.exp(0.123j)]], dtype=np.complex128)
    u = Gate("u_test_adjoint", ["0.123"], m)
    assert str(u) == "u_test_adjoint(0.123)" and u.params_f == [0.123]
    dag = u.adjoint()
    assert dag.name == "u_test_adjoint\u2020" and dag.params == ["0.123"]
    assert np.array_equal(dag.matrix, m.conj().T)
    assert dag.adjoint() == u
    assert Gate("u_test_adjoint", ["0.123"], m) == u  # registering again returns the same gate


def test_matrix_views_and_sizes():
    m = np.array([[1, 0], [0, 1j * np.exp(0.77j)]], dtype=np.complex128)
    strided = np.zeros((2, 4), dtype=np.complex128)
    strided[:, ::2] = m
    assert np.array_equal(Gate("strided_view", [], strided[:, ::2]).matrix, m)
    assert Gate("scalar_gate", [], np.array([[1j]], dtype=np.complex128)).nqargs == 0


@pytest.mark.parametrize("shape, message", [
    ((3, 3), "Matrix must have a number of rows that is a power of two"),
    ((0, 0), "Matrix must have a number of rows that is a power of two"),
    ((2, 4), "Matrix must be squared"),
])
def test_bad_matrix_shapes(shape, message):
    with internal_failure(message):
        Gate("bad", [], np.zeros(shape, dtype=np.complex128))


def test_reversed_view_is_refused_and_wrong_types_are_type_errors():
    m = np.array([[0, 1], [1, 0]], dtype=np.complex128)
    with internal_failure():
        Gate("reversed", [], m[::-1])
    with pytest.raises(TypeError):
        Gate("real", [], np.eye(2))
    with pytest.raises(TypeError):
        Gate("flat", [], np.zeros(4, dtype=np.complex128))
    with pytest.raises(TypeError):
        Gate("text", "pi", m)
    with pytest.raises(TypeError):
        Gate("lone surrogate \udc80", [], m)


def test_nan_and_infinite_entries_are_accepted():
    m = np.array([[np.nan, np.inf], [-np.inf, 1]], dtype=np.complex128)
    gate = Gate("weird", [], m)
    assert np.isnan(gate.matrix[0, 0]) and gate.matrix[0, 1] == np.inf


def _unique_phase_matrix(key):
    """A phase gate whose matrix no other test registers (registration deduplicates by matrix)."""
    angle = 0.1 + (int.from_bytes(key.encode(), "little") % 1000003) / 1000003.0
    return np.diag([1, np.exp(1j * angle)]).astype(np.complex128)


@pytest.mark.parametrize("text, value", [
    ("pi/3", 1.0471975511965976), ("-pi/16", -0.19634954084936207), ("2*pi", 6.283185307179586),
    ("2^3^2", 64.0), ("-2^2", 4.0), ("2^-1", 0.5), ("( pi / 2 )", math.pi / 2), ("pi/3 junk", 1.0471975511965976),
])
def test_params_f_values(text, value):
    gate = Gate("param_" + text, [text], _unique_phase_matrix(text))
    assert gate.params_f == [value]


@pytest.mark.parametrize("text, message", [
    ("1/0", "DivisionByZero"), ("1/(2-2)", "DivisionByZero"), ("theta", "theta"), ("x/0", "x"),
])
def test_params_f_errors(text, message):
    gate = Gate("bad_param", [text], _unique_phase_matrix("error " + text))
    with pytest.raises(ValueError, match="^" + message + "$"):
        gate.params_f


@pytest.mark.parametrize("text", ["", ".5"])
def test_params_f_syntax_errors_name_position_and_rules(text):
    gate = Gate("syntax_" + text, [text], _unique_phase_matrix("syntax " + text))
    with pytest.raises(ValueError) as info:
        gate.params_f
    assert "1:1" in str(info.value) and "expected exp" in str(info.value)


def test_hash_and_identity_semantics():
    h = Gate.from_name("h")
    assert hash(h) == hash(Gate.from_name("h"))
    assert hash(h) != hash(Gate.from_name("x"))
    assert (h == 1) is False
    with pytest.raises(TypeError):
        h < Gate.from_name("x")
