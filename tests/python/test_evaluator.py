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


def documented_stream(seed):
    """The uniform numbers in [0, 1) that `Evaluator.seeded` documents, written out independently: xoshiro256**
    seeded with four SplitMix64 outputs, the upper half of each output as one 32-bit draw, two draws per number."""
    mask = 2**64 - 1

    def rotl(x, k):
        return (x << k | x >> (64 - k)) & mask

    s = []
    for _ in range(4):
        seed = (seed + 0x9E3779B97F4A7C15) & mask
        z = ((seed ^ seed >> 30) * 0xBF58476D1CE4E5B9) & mask
        z = ((z ^ z >> 27) * 0x94D049BB133111EB) & mask
        s.append(z ^ z >> 31)

    def draw():
        result = (rotl(s[1] * 5 & mask, 7) * 9 & mask) >> 32
        t = s[1] << 17 & mask
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl(s[3], 45)
        return result

    while True:
        low = draw()
        yield ((draw() << 32 | low) >> 11) * 2.0**-53


def normalized(re, im):
    """Unit norm, then the global phase rotated so that amplitude 0 is real and positive, as `StateVec` does it."""
    norm = sum(b * b + a * a for a, b in zip(re, im)) ** 0.5
    re, im = [a / norm for a in re], [b / norm for b in im]
    m = re[0] * re[0] + im[0] * im[0]
    f_re, f_im = m**0.5 * (re[0] / m), m**0.5 * (-im[0] / m)
    re, im = [a * f_re - b * f_im for a, b in zip(re, im)], [a * f_im + b * f_re for a, b in zip(re, im)]
    im[0] = 0.0
    return re, im


def relabelled(parts, perm):
    """The amplitudes of a state whose qubit j became qubit perm[j]."""
    out = [0.0] * len(parts)
    for i, value in enumerate(parts):
        out[sum(1 << perm[j] for j in range(len(perm)) if i >> j & 1)] = value
    return out


@pytest.mark.parametrize("n, seed", [(3, 7), (1, 0), (4, 2**64 - 1)])
def test_seeded_states_are_the_documented_stream(n, seed):
    numbers = documented_stream(seed)
    weights_re = [next(numbers) for _ in range(n + 1)]
    weights_im = [next(numbers) for _ in range(n + 1)]
    weight = [bin(i).count("1") for i in range(2**n)]
    sym = normalized([weights_re[w] for w in weight], [weights_im[w] for w in weight])
    rnd = normalized(*normalized([next(numbers) for _ in weight], [next(numbers) for _ in weight]))

    sym_re, sym_im, rnd_re, rnd_im = Evaluator.seeded(n, seed).__getstate__()
    assert (list(sym_re), list(sym_im)) == sym
    # rnd is put into canonical qubit order: the same amplitudes under one qubit relabelling.
    assert any((list(rnd_re), list(rnd_im)) == (relabelled(rnd[0], perm), relabelled(rnd[1], perm))
               for perm in itertools.permutations(range(n)))
    assert Evaluator.seeded(n, seed).initial_key() == Evaluator.seeded(n, seed).initial_key()
    assert Evaluator.seeded(n, seed + 1 & 2**64 - 1).initial_key() != Evaluator.seeded(n, seed).initial_key()


def test_seeded_arguments():
    assert Evaluator.seeded(nqubits=2, seed=5).nqubits() == 2
    for seed, error in [(-1, OverflowError), (2**64, OverflowError), (1.0, TypeError), ("7", TypeError),
                        (None, TypeError)]:
        with pytest.raises(error):
            Evaluator.seeded(2, seed)
    with pytest.raises(ValueError, match="^Evaluator supports at most 5 qubits, got 6$"):
        Evaluator.seeded(6, 1)
    assert str(inspect.signature(Evaluator.seeded)) == "(nqubits, seed)"
    assert "xoshiro256**" in Evaluator.seeded.__doc__ and "SplitMix64" in Evaluator.seeded.__doc__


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
