import inspect
import itertools
import random

import numpy as np
import pytest

from circuit_oracle import (
    circ_unitary,
    failure,
    gate,
    instrs_of,
    is_global_phase,
    perm_of,
    perm_unitary,
    random_circ,
    random_circs,
)
from eqvora import Circ, Evaluator, IdentityCirc, Instr

h, x, t, cx, swap = (gate(name) for name in ["h", "x", "t", "cx", "swap"])


def same_instrs(a, b):
    return [str(i) for i in a] == [str(i) for i in b]


# --- construction, text forms, protocol ---------------------------------------------------------------------


def test_empty_circuit():
    c = Circ([])
    assert (c.nqubits(), c.len(), len(c), c.is_empty(), str(c)) == (0, 0, 0, True, "Circuit { () }")
    assert c.representative() == c
    assert c.representative_with_perm() == (c, ())
    assert Circ([], [1, 0]).is_empty()


def test_construction_and_text_forms():
    c = Circ([h(0), cx(0, 2)])
    assert c.nqubits() == 3
    assert str(c) == "Circuit { h(0) cx(0, 2) (0 1 2) }"
    d = Circ(instrs=[h(0), cx(0, 1)], perm=[1, 0])
    assert repr(d) == "Circ { instrs: [h(0), cx(0, 1)], perm: (1 0) }"
    assert Circ([h(1)], [2, 0, 1]).nqubits() == 3


@pytest.mark.parametrize(
    "instrs, perm, message",
    [
        ([x(3)], [0, 1, 2], "Permutation length must be greater than the max qubit index."),
        ([x(8)], None, "Permutation length must be less than or equal to 8"),
        ([x(0)], [8], "Permutation values must be less than 8"),
        ([x(0)], [1, 1], "Permutation values must be unique"),
    ],
)
def test_construction_failures(instrs, perm, message):
    with failure(message):
        Circ(instrs, perm)


def test_construction_refuses_wrong_types():
    with pytest.raises(TypeError):
        Circ("h(0)")
    with pytest.raises(TypeError):
        Circ([h])
    with pytest.raises(TypeError):
        Circ([h(0)], "01")


def test_item_access_wraps_around():
    c = Circ([h(0), x(0), t(0)])
    assert [str(c[i]) for i in (-1, 0, 3, -4, 7)] == ["t(0)", "h(0)", "h(0)", "t(0)", "x(0)"]
    assert isinstance(c[0], Instr)
    with failure("remainder by zero"):
        Circ([])[0]


@pytest.mark.parametrize("circuit", [
    Circ([]), Circ([h(0), cx(0, 1), t(1)], [1, 0]), IdentityCirc(Circ([])), IdentityCirc(Circ([cx(0, 1), cx(0, 1)])),
], ids=repr)
def test_iteration_yields_each_instruction_once(circuit):
    # Indexing wraps around: iteration must stop by itself, not at an IndexError that never comes.
    items = list(itertools.islice(circuit, len(circuit) + 1))
    assert same_instrs(items, [circuit[k] for k in range(len(circuit))])
    assert all(isinstance(item, Instr) for item in items)
    # What Python builds on iteration ends too, and membership compares instructions by content.
    assert all(Instr(item.gate, list(item.qargs)) in circuit for item in items)
    assert h(1) not in circuit and "cx(0, 1)" not in circuit and None not in circuit
    assert same_instrs(Circ(circuit), items)
    evaluator = Evaluator(2)
    assert evaluator.evaluate(circuit)[0] == evaluator.evaluate(items)[0]


def test_order_equality_and_hash():
    one = Circ([cx(1, 0)], [0, 1])
    two = Circ([h(0), h(0)])
    assert one < two and two > one and one <= two and one != two
    assert Circ([h(0)], [1, 0]) < Circ([h(0)], [0, 1])  # raw 0x02000001 before 0x02000008
    assert Circ([cx(0, 1)]) < Circ([h(0), h(1)]) and Circ([cx(0, 1)], [0, 1]) < Circ([h(0)], [0, 1])
    same = Circ([h(0), h(0)], [0])
    assert same == two and same >= two and same <= two and hash(same) == hash(two)
    assert len({two, same, one}) == 2


def test_other_operands_give_not_implemented():
    c = Circ([h(0)])
    assert c.__eq__(1) is NotImplemented and c.__lt__("x") is NotImplemented
    assert c.__add__(1) is NotImplemented
    assert (c == 1) is False and c != 1
    with pytest.raises(TypeError):
        c < 1
    with pytest.raises(TypeError):
        c + [h(0)]


def test_rotate_bounds():
    c = Circ([h(0), x(0)])
    assert c.rotate(0) == c
    with failure("range end index 3 out of range for slice of length 2"):
        c.rotate(3)
    with failure("range end index 3 out of range for slice of length 2"):
        c.rotate(-3)
    with pytest.raises(OverflowError):
        c.rotate(2**63)


def test_rotate_by_the_length_relabels_everything():
    c = Circ([h(0), cx(1, 2)], [1, 2, 0])
    assert str(c.rotate(2)) == "Circuit { h(2) cx(0, 1) (1 2 0) }"  # through P⁻¹ = (2 0 1)
    assert str(c.rotate(-2)) == "Circuit { h(1) cx(2, 0) (1 2 0) }"  # through P


def test_remove_swaps_of_swaps_alone():
    c = Circ([swap(0, 1), swap(1, 2)]).remove_swaps()
    assert c.is_empty() and perm_of(c) == [2, 0, 1]
    again = Circ(c.instrs_with_swaps(), [0, 1, 2])
    assert all(str(i).startswith("swap(") for i in instrs_of(again))
    assert again.remove_swaps() == c


def test_representative_ignores_relabelling_and_commuting_order():
    c = Circ([h(1), cx(1, 0), t(2)])
    relabelled = c.permut([2, 0, 1])
    assert relabelled.representative() == c.representative()
    rep, applied = relabelled.representative_with_perm()
    assert rep == relabelled.permut(list(applied)).representative()
    assert Circ([t(2), h(1)]).representative() == Circ([h(1), t(2)]).representative()


# --- the dense-unitary oracle -------------------------------------------------------------------------------


@pytest.mark.parametrize("seed", range(4))
def test_composition_and_inverse_match_unitaries(seed):
    rng = random.Random(seed)
    for _ in range(10):
        n = rng.randint(1, 3)
        a = random_circ(rng, n, rng.randint(0, 5))
        b = random_circ(rng, rng.randint(1, 3), rng.randint(0, 5))
        m = max(a.nqubits(), b.nqubits())
        assert np.allclose(circ_unitary(a + b), circ_unitary(b, m) @ circ_unitary(a, m))
        assert np.allclose(circ_unitary(a.inverse()), circ_unitary(a).conj().T)


@pytest.mark.parametrize("c", random_circs(seed=1, count=30), ids=str)
def test_swap_handling_preserves_the_unitary(c):
    n = c.nqubits()
    assert np.allclose(circ_unitary(c.remove_swaps()), circ_unitary(c))
    spelled = Circ(c.instrs_with_swaps(), list(range(n)))
    assert np.allclose(circ_unitary(spelled), circ_unitary(c))
    assert same_instrs(instrs_of(spelled)[: len(c)], instrs_of(c))


@pytest.mark.parametrize("c", random_circs(seed=2, count=30), ids=str)
def test_permut_conjugates_by_the_relabelling(c):
    n = c.nqubits()
    sigma = random.Random(str(c)).sample(range(n), n)
    relabel = perm_unitary(sigma, n)
    assert np.allclose(circ_unitary(c.permut(sigma)), relabel @ circ_unitary(c) @ relabel.T)


@pytest.mark.parametrize("c", random_circs(seed=3, count=20, max_len=4), ids=str)
def test_rotation_conjugates_by_the_moved_block(c):
    n = c.nqubits()
    for k in range(len(c) + 1):
        moved = circ_unitary(Circ(instrs_of(c)[:k], list(range(n))))
        assert np.allclose(circ_unitary(c.rotate(k)) @ moved, moved @ circ_unitary(c))
        assert c.rotate(-k) == c.rotate(len(c) - k).permut(perm_of(c))


@pytest.mark.parametrize("c", random_circs(seed=4, count=15, max_len=4), ids=str)
def test_rotations_of_an_identity_are_identities(c):
    identity = c + c.inverse()
    assert is_global_phase(circ_unitary(identity))
    for k in range(-len(identity), len(identity) + 1):
        assert is_global_phase(circ_unitary(identity.rotate(k)))
    canonical = identity.rotate_representative()
    assert isinstance(canonical, IdentityCirc)
    assert is_global_phase(circ_unitary(canonical.inner))


# --- text signatures and docstrings -------------------------------------------------------------------------


@pytest.mark.parametrize(
    "name, signature, doc",
    [
        ("nqubits", "($self)", "Number of qubits tracked by the permutation."),
        ("representative", "($self)", "Returns canonical circuit representative."),
        (
            "representative_with_perm",
            "($self)",
            "Returns `(representative, applied_perm)` used in canonicalization.",
        ),
        ("permut", "($self, perm)", "Applies a qubit permutation to this circuit."),
        ("remove_swaps", "($self)", "Removes explicit swap gates into the stored trailing permutation."),
        ("inverse", "($self)", "Returns inverse circuit."),
        ("rotate", "($self, n)", "Circularly rotates instruction order by `n`."),
        ("len", "($self)", "Number of instructions."),
        ("is_empty", "($self)", "Returns whether the circuit is empty."),
        ("instrs_with_swaps", "($self)", "Returns instructions plus swaps needed for stored permutation."),
        (
            "rotate_representative",
            "($self)",
            "Returns canonical identity representative across rotations/permutations.",
        ),
    ],
)
def test_method_docs(name, signature, doc):
    method = getattr(Circ, name)
    assert (method.__text_signature__, method.__doc__) == (signature, doc)


def test_class_doc_and_signatures():
    assert Circ.__doc__ == "Circuit with an explicit trailing qubit permutation."
    assert Circ.__text_signature__ == "(instrs, perm=None)"
    assert str(inspect.signature(Circ([]).rotate)) == "(n)"
    assert Circ.__module__ == "eqvora"
