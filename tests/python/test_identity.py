import collections
import random

import numpy as np
import pytest

import eqvora
from circuit_oracle import circ_unitary, failure, gate, is_global_phase, random_circ
from eqvora import Circ, Gate, IdentityCirc

h, x, t, cx, swap = (gate(name) for name in ["h", "x", "t", "cx", "swap"])


def xx():
    return IdentityCirc(Circ([x(0), x(0)]))


# --- construction and the randomized check ------------------------------------------------------------------


def test_constructor_checks_semantics():
    assert xx().check() is True
    # Three alternating cx spell a swap, which the trailing permutation undoes.
    assert IdentityCirc(Circ([cx(0, 1), cx(1, 0), cx(0, 1)], [1, 0])).check()
    not_identity = r"^IdentityCirc: circuit is not identity \[.*\] \[.*\] Identity \{ h\(0\) \(0\) \}$"
    with pytest.raises(eqvora.InternalFailure, match=not_identity):
        IdentityCirc(Circ([h(0)]))
    with pytest.raises(eqvora.InternalFailure):
        IdentityCirc(Circ([cx(0, 1), cx(1, 0), cx(0, 1)], [0, 1]))
    with pytest.raises(TypeError):
        IdentityCirc([x(0), x(0)])


def test_empty_identity():
    empty = IdentityCirc(Circ([]))
    assert (len(empty), empty.nqubits(), str(empty)) == (0, 0, "Identity { () }")
    assert empty.pythonize() == {"instrs": [], "perm": {"raw": 0}}
    with failure("index out of bounds: the len is 0 but the index is 0"):
        empty.qargs_forward(0)
    with failure("remainder by zero"):
        empty[0]


def test_protocol_methods_follow_the_inner_circuit():
    identity = IdentityCirc(Circ([h(0), cx(0, 1), cx(0, 1), h(0)]))
    inner = identity.inner
    assert isinstance(inner, Circ) and inner == Circ([h(0), cx(0, 1), cx(0, 1), h(0)])
    assert str(identity) == "Identity { h(0) cx(0, 1) cx(0, 1) h(0) (0 1) }"
    assert repr(identity) == "IdentityCirc(Circ { instrs: [h(0), cx(0, 1), cx(0, 1), h(0)], perm: (0 1) })"
    assert hash(identity) == hash(inner)
    assert 0 <= identity.hash_value() < 2**64 and hash(identity) == _signed(identity.hash_value())
    assert (len(identity), identity.nqubits()) == (4, 2)
    assert (str(identity[-1]), str(identity[5])) == ("h(0)", "cx(0, 1)")
    assert xx() < identity and identity > xx() and xx() == xx() and xx() != identity
    assert identity.__eq__(inner) is NotImplemented


def _signed(digest):
    value = digest - 2**64 if digest >= 2**63 else digest
    return -2 if value == -1 else value


# --- wire neighbours ----------------------------------------------------------------------------------------


def test_wire_neighbours():
    assert (xx().qargs_forward(0), xx().qargs_forward(1), xx().qargs_backward(0)) == ([1], [0], [1])
    swap3 = IdentityCirc(Circ([cx(0, 1), cx(1, 0), cx(0, 1)], [1, 0]))
    assert [swap3.qargs_forward(i) for i in range(3)] == [[1, 1], [2, 2], [0, 0]]
    assert [swap3.qargs_backward(i) for i in range(3)] == [[2, 2], [0, 0], [1, 1]]
    # A wire touched once, fixed by the permutation, leads back to the same instruction.
    lone = IdentityCirc(Circ([gate("i")(0), x(1), x(1)]))
    assert (lone.qargs_forward(0), lone.qargs_backward(0)) == ([0], [0])
    with failure("index out of bounds: the len is 2 but the index is 2"):
        xx().qargs_backward(2)
    with pytest.raises(OverflowError):
        xx().qargs_forward(-1)


# --- the Python-serialized form -----------------------------------------------------------------------------


def test_serialized_form_round_trips():
    identity = IdentityCirc(Circ([h(0), cx(0, 1), cx(0, 1), h(0)]))
    data = identity.pythonize()
    assert data == {
        "instrs": [("h", (0, 255)), ("cx", (0, 1)), ("cx", (0, 1)), ("h", (0, 255))],
        "perm": {"raw": 0x02000008},
    }
    assert list(data) == ["instrs", "perm"]
    assert IdentityCirc.from_python(data) == identity
    assert IdentityCirc(Circ([x(0), x(0)])).pythonize()["perm"] == {"raw": 16777216}
    rz = Gate.from_name("rz(pi/3)")
    rzs = IdentityCirc(Circ([rz(0), rz.adjoint()(0)]))
    assert IdentityCirc.from_python(rzs.pythonize()) == rzs


def test_from_python_accepts_any_mapping_and_runs_no_check():
    data = collections.OrderedDict(extra=1, perm={"raw": 0x01000000}, instrs=[["h", [3, 255]]])
    identity = IdentityCirc.from_python(data)
    assert str(identity) == "Identity { h(3) (0) }"
    with pytest.raises(eqvora.InternalFailure):
        identity.check()
    with pytest.raises(eqvora.InternalFailure):
        IdentityCirc(identity.inner)


@pytest.mark.parametrize(
    "data, error, message",
    [
        ([], TypeError, "IdentityCirc: expected a mapping"),
        ({"perm": {"raw": 0}}, KeyError, 'IdentityCirc: missing field "instrs"'),
        ({"instrs": []}, KeyError, 'IdentityCirc: missing field "perm"'),
        ({"instrs": "h", "perm": {"raw": 0}}, TypeError, "IdentityCirc instrs: expected a sequence"),
        ({"instrs": [("h", (0, 1), 1)], "perm": {}}, ValueError, "Instr32: expected 2 elements, got 3"),
        ({"instrs": [(1, (0, 255))], "perm": {"raw": 0}}, TypeError, "Instr32: expected the gate as a str"),
        ({"instrs": [("h", (0,))], "perm": {"raw": 0}}, ValueError, "QArgs16: expected 2 elements, got 1"),
        ({"instrs": [("h", (256, 0))], "perm": {}}, ValueError, "QArgs16: 256 is out of range 0..255"),
        ({"instrs": [("h", (0, 1.0))], "perm": {"raw": 0}}, TypeError, "QArgs16: expected an int"),
        ({"instrs": [("cx", (1, 1))], "perm": {"raw": 0}}, ValueError,
         "QArgs16: Qubit arguments must be unique, not (1, 1)"),
        ({"instrs": [], "perm": [0]}, TypeError, "Permutation: expected a mapping"),
        ({"instrs": [], "perm": {}}, KeyError, 'Permutation: missing field "raw"'),
        ({"instrs": [], "perm": {"raw": -1}}, ValueError, "Permutation: -1 is out of range 0..4294967295"),
        ({"instrs": [], "perm": {"raw": 0x09000000}}, ValueError, "is not a packed permutation"),
        ({"instrs": [], "perm": {"raw": 0x02000000}}, ValueError, "is not a packed permutation"),  # (0 0)
        ({"instrs": [], "perm": {"raw": 0x01000008}}, ValueError, "is not a packed permutation"),  # bits past
    ],
)
def test_from_python_rejects_malformed_structures(data, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(").replace(")", r"\)").replace(".", r"\.")):
        IdentityCirc.from_python(data)


def test_from_python_unknown_gate():
    with failure("Failed to deserialize Gate16 from nope"):
        IdentityCirc.from_python({"instrs": [("nope", (0, 255))], "perm": {"raw": 0}})


def test_malformed_swap_fails_inside_remove_swaps():
    broken = IdentityCirc.from_python({"instrs": [("swap", (0, 255))], "perm": {"raw": 0x02000008}})
    with failure("Index out of bounds"):
        broken.inner.remove_swaps()
    with failure("Index out of bounds"):
        broken.inner.rotate_representative()


# --- the canonical form -------------------------------------------------------------------------------------


@pytest.mark.parametrize("seed", range(3))
def test_rotate_representative_is_canonical_and_an_identity(seed):
    rng = random.Random(seed)
    for _ in range(6):
        c = random_circ(rng, rng.randint(1, 3), rng.randint(1, 4))
        identity = c + c.inverse()
        canonical = identity.rotate_representative()
        assert is_global_phase(circ_unitary(canonical.inner))
        n = identity.nqubits()
        sigma = rng.sample(range(n), n)
        k = rng.randint(-len(identity), len(identity))
        assert identity.rotate(k).permut(sigma).rotate_representative() == canonical


def test_rotate_representative_failures():
    not_identity = r"^IdentityCirc: circuit is not identity .* Identity \{ h\(0\) \(0\) \}$"
    with pytest.raises(eqvora.InternalFailure, match=not_identity):
        Circ([h(1)], [0, 1]).rotate_representative()
    phase = Gate("global_phase", [], np.array([[1j]], dtype=complex))
    with failure("missing value"):
        Circ([phase()], []).rotate_representative()


@pytest.mark.parametrize(
    "name, signature, doc",
    [
        ("nqubits", "($self)", "Returns number of qubits."),
        (
            "qargs_forward",
            "($self, gate_id)",
            "For each argument of gate `gate_id`, returns next gate index using that qubit.",
        ),
        (
            "qargs_backward",
            "($self, gate_id)",
            "For each argument of gate `gate_id`, returns previous gate index using that qubit.",
        ),
        ("check", "($self)", "Randomized semantic check that this circuit is identity."),
        ("hash_value", "($self)", "Stable hash of the canonical identity representation."),
        ("pythonize", "($self)", "Converts this identity to a Python-serializable form."),
        ("from_python", "(obj)", "Parses a Python-serialized identity object."),
    ],
)
def test_method_docs(name, signature, doc):
    method = getattr(IdentityCirc, name)
    assert (method.__text_signature__, method.__doc__) == (signature, doc)


def test_class_doc():
    assert IdentityCirc.__doc__ == "Canonical identity circuit (a circuit proven equivalent to identity)."
    assert IdentityCirc.__text_signature__ == "(circuit)"
    assert IdentityCirc.inner.__doc__ == "Underlying circuit representation."
    assert eqvora.__all__.index("IdentityCirc") == eqvora.__all__.index("Circ") + 1
