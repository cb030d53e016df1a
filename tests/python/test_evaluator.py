import copy
import inspect
import itertools
import pickle
import re
import subprocess
import sys

import numpy as np
import pytest

import eqvora
from conftest import g, python_env
from eqvora import Evaluator, Gate, StateVec


def circuit(description):
    return [g(name)(*qubits) for name, *qubits in description]


def key(evaluator, instrs):
    return evaluator.evaluate(instrs)[0].hash_value()


@pytest.fixture(scope="module")
def two():
    return Evaluator(2)


def test_basics(two):
    assert two.nqubits() == 2
    assert two.initial_key() == two.initial_key()
    assert Evaluator(2).initial_key() != two.initial_key()
    assert key(two, []) == two.initial_key()


def test_evaluate_returns_best_permutations_and_forward_state():
    evaluator = Evaluator(3)
    best, front, back, fwd = evaluator.evaluate([g("h")(0), g("cx")(0, 2), g("t")(1)])
    assert isinstance(best, StateVec) and isinstance(fwd, StateVec)
    assert best.nqubits() == fwd.nqubits() == 3
    assert best.check() and fwd.check()
    for perm in (front, back):
        assert isinstance(perm, tuple) and sorted(perm) == [0, 1, 2]


@pytest.mark.parametrize(
    "lhs, rhs",
    [
        ([("h", 0), ("h", 0)], []),
        ([("cx", 0, 1)], [("cx", 1, 0)]),
        ([("h", 0), ("cx", 0, 1)], [("h", 0), ("cx", 0, 1), ("swap", 0, 1)]),
        ([("z", 0), ("x", 0), ("z", 0), ("x", 0)], []),
        ([("s", 0)], [("t", 0), ("t", 0)]),
        ([("h", 1), ("t", 1)], [("h", 0), ("t", 0)]),
    ],
)
def test_equivalent_circuits_share_a_key(two, lhs, rhs):
    assert key(two, circuit(lhs)) == key(two, circuit(rhs))


@pytest.mark.parametrize(
    "lhs, rhs", [([("s", 0)], [("sdg", 0)]), ([("h", 0)], []), ([("cx", 0, 1)], [("cz", 0, 1)])]
)
def test_different_circuits_get_different_keys(two, lhs, rhs):
    assert key(two, circuit(lhs)) != key(two, circuit(rhs))


def test_user_gate_and_its_adjoint_cancel(two):
    matrix = np.array([[1, 1j], [1j, 1]], dtype=complex) / np.sqrt(2)
    user = Gate("sqrtx_like", [], matrix)
    assert key(two, [user(1), user.adjoint()(1)]) == two.initial_key()


def test_qubit_out_of_range_fails(two):
    message = "index out of bounds: the len is 4 but the index is 4"
    with pytest.raises(eqvora.InternalFailure, match="^" + re.escape(message) + "$"):
        two.evaluate([g("h")(2)])


@pytest.mark.parametrize("n", [0, 1, 5])
def test_supported_counts(n):
    evaluator = Evaluator(n)
    best, front, back, _ = evaluator.evaluate([])
    assert evaluator.nqubits() == n and best.nqubits() == n
    assert sorted(front) == sorted(back) == list(range(n))


def test_unsupported_counts():
    with pytest.raises(ValueError, match="^Evaluator supports at most 5 qubits, got 6$"):
        Evaluator(6)
    with pytest.raises(ValueError, match="^Evaluator supports at most 5 qubits, got 31$"):
        Evaluator(31)
    with pytest.raises(
        eqvora.InternalFailure, match="^Number of qubits too large, resulting in overflow for state vector size.$"
    ):
        Evaluator(32)
    with pytest.raises(OverflowError):
        Evaluator(-1)


def test_argument_errors(two):
    with pytest.raises(TypeError):
        two.evaluate("h")
    with pytest.raises(TypeError):
        two.evaluate([1, 2])


def test_docstrings():
    assert Evaluator.__doc__ == "Randomized evaluator used to hash circuits and recover permutation metadata."
    assert Evaluator.__text_signature__ == "(nqubits)"
    assert str(inspect.signature(Evaluator)) == "(nqubits)"
    assert Evaluator.evaluate.__doc__ == "Python wrapper for circuit evaluation."
    assert Evaluator.initial_key.__doc__ == "Hash key for the empty circuit under this evaluator."
    assert Evaluator.nqubits.__doc__ == "Returns evaluator qubit count."


@pytest.mark.parametrize("n", [0, 2, 5])
def test_pickling_keeps_the_states_exactly(n):
    evaluator = Evaluator(n)
    circuits = [[], [g("h")(0)], [g("h")(n - 1), g("cx")(n - 1, 0), g("t")(0)]] if n >= 2 else [[]]
    for restored in (pickle.loads(pickle.dumps(evaluator)), copy.deepcopy(evaluator)):
        assert type(restored) is Evaluator and restored is not evaluator
        assert restored.__getstate__() == evaluator.__getstate__()
        assert [key(restored, c) for c in circuits] == [key(evaluator, c) for c in circuits]


def test_a_pickled_evaluator_gives_the_same_fingerprints_in_another_process():
    evaluator = Evaluator(3)
    circuit = [g("h")(0), g("cx")(0, 2), g("t")(2)]
    code = ("import pickle, sys, eqvora\n"
            "e = pickle.loads(sys.stdin.buffer.read())\n"
            "circuit = [eqvora.Gate.from_name(n)(*q) for n, *q in [('h', 0), ('cx', 0, 2), ('t', 2)]]\n"
            "print(e.initial_key(), e.evaluate(circuit)[0].hash_value())\n")
    result = subprocess.run([sys.executable, "-c", code], input=pickle.dumps(evaluator), capture_output=True,
                            env=python_env())
    assert result.returncode == 0, result.stderr
    assert result.stdout.decode().split() == [str(evaluator.initial_key()), str(key(evaluator, circuit))]


def malformed_states():
    sym_re, sym_im, rnd_re, rnd_im = Evaluator(2).__getstate__()
    lopsided = (sym_re[0], sym_re[1] * 0.6 * 2**0.5, sym_re[2] * 0.8 * 2**0.5, sym_re[3])
    return [
        None, (), "state", (sym_re, sym_im, rnd_re), (sym_re, sym_im, rnd_re, rnd_im, rnd_im),
        [sym_re, sym_im, rnd_re, rnd_im], (list(sym_re), sym_im, rnd_re, rnd_im),
        (sym_re, sym_im, rnd_re, (1,) * 4), (sym_re, sym_im, rnd_re, rnd_im[:2]),
        ((1.0, 0.0, 0.0), (0.0,) * 3, (1.0, 0.0, 0.0), (0.0,) * 3), ((0.125,) * 64,) * 4,
        (sym_re, sym_im, rnd_re[:3] + (float("nan"),), rnd_im), (sym_re, sym_im, rnd_re, (5.0,) + rnd_im[1:]),
        (lopsided, sym_im, rnd_re, rnd_im),
    ]


@pytest.mark.parametrize("state", malformed_states())
def test_unpickling_malformed_data_raises_value_error(state):
    with pytest.raises(ValueError, match="^Malformed Evaluator state: "):
        Evaluator.__new__(Evaluator).__setstate__(state)
