import numpy as np
import pytest

import eqvora
from conftest import g
from unitary import circuit_unitary, phase_key

Evaluator, RawECCs, Gate, Circ = eqvora.Evaluator, eqvora.RawECCs, eqvora.Gate, eqvora.Circ


def test_seed_only_map():
    eccs = RawECCs(Evaluator(3)).simplify()
    assert len(eccs) == 1 and str(eccs) == ""
    (only,) = eccs.to_list()
    assert [str(c) for c in only.circuits()] == ["[]"]
    assert str(only) == "ECC {\n\t,\n}"


def test_classes_are_sorted_and_relabelled(eccs):
    classes = eccs.to_list()
    for ecc in classes:
        first = ecc.circuits()[0]
        used = sorted({q for instr in first for q in instr.qargs})
        assert used == list(range(len(used)))  # the first circuit uses the lowest qubits


def test_every_circuit_of_a_class_has_the_same_unitary(eccs):
    for ecc in eccs.to_list():
        lists = ecc.circuits()
        reference = phase_key(circuit_unitary(lists[0], 2))
        for circuit in lists[1:]:
            assert phase_key(circuit_unitary(circuit, 2)) == reference, str(ecc)


def test_check_and_filter(eccs):
    assert eccs.check() == []
    multi = eccs.filter_single()
    assert all(len(e.circuits()) >= 2 for e in multi.to_list())
    assert len(multi) == sum(1 for e in eccs.to_list() if len(e.circuits()) >= 2)
    assert str(multi) == str(eccs)
    assert multi != eccs and multi == eccs.filter_single()


@pytest.mark.parametrize("first, other", [
    # Each pair agrees on the qubit-symmetric state, where a relabelling of qubits cannot show.
    (([("h", 0)], [0, 1]), ([("swap", 0, 1), ("h", 0)], [0, 1])),
    (([], [0, 1]), ([("swap", 0, 1)], [0, 1])),
])
def test_check_sees_a_relabelling_of_qubits(first, other):
    def circ(instrs, perm):
        return Circ([g(name)(*qubits) for name, *qubits in instrs], perm)

    good, bad = [circ(*first), circ(*first)], [circ(*first), circ(*other)]
    (failing,) = eqvora.ECCs._from_classes([good, bad], 2).check()
    assert failing == eqvora.ECCs._from_classes([bad], 2).to_list()[0]


def test_to_identity_circuits(eccs):
    triples = eccs.to_identity_circuits()
    expected = sum(len(e.circuits()) - 1 for e in eccs.to_list())
    assert len(triples) == expected
    keys = [(t[0], t[1], t[2]) for t in triples]
    assert keys == sorted(keys)
    for identity, inverse_first, other in triples:
        assert isinstance(identity, eqvora.IdentityCirc) and identity.check()
        u = circuit_unitary(list(inverse_first.instrs_with_swaps()) + list(other.instrs_with_swaps()), 2)
        assert phase_key(u) == phase_key(np.eye(4))


def test_display_forms(eccs):
    text = str(eccs)
    assert text.count("ECC {\n") == len(eccs.filter_single())
    assert " & " in text


def test_a_collection_is_a_sequence_of_its_classes(eccs):
    classes = eccs.to_list()
    assert len(classes) > 3
    assert list(eccs) == classes
    assert [eccs[k] for k in range(-len(eccs), len(eccs))] == classes * 2
    for cut in (slice(None), slice(1, 3), slice(None, None, -2), slice(-2, 100), slice(5, 1)):
        assert eccs[cut] == classes[cut]
    for index, error in ((len(eccs), IndexError), (-len(eccs) - 1, IndexError), (2**63, OverflowError),
                         ("0", TypeError), (1.0, TypeError)):
        with pytest.raises(error):
            eccs[index]
    iterator = iter(eccs.filter_single())  # holds its collection, which is gone otherwise
    assert next(iterator) == eccs.filter_single()[0]


def test_no_constructor_and_no_ordering(eccs):
    for cls in (eqvora.ECC, eqvora.ECCs):
        with pytest.raises(TypeError):
            cls()
        with pytest.raises(TypeError):
            cls.__new__(cls)
    with pytest.raises(TypeError):
        eccs < eccs
    a, b = eccs.to_list()[:2]
    with pytest.raises(TypeError):
        a < b
    assert a == eccs.to_list()[0] and a != b


def test_find_equivalents_in_the_candidates_frame():
    ev = Evaluator(2)
    raw = RawECCs.generate(ev, [g("h"), g("cx")], 3)
    candidate = [g("cx")(1, 0), g("h")(1)]
    found = raw.find_equivalents(ev, candidate)
    assert found
    target = phase_key(circuit_unitary(candidate, 2))
    for circ in found:
        assert phase_key(circuit_unitary(circ.instrs_with_swaps(), 2)) == target
    assert raw.find_equivalents(ev, [g("t")(0)]) is None
