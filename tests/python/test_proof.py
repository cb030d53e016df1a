import re

import pytest

import eqvora
from conftest import internal_failure
from eqvora import Circ, Evaluator, Gate, IdentityCirc, IdentityProver, Proof, RawECCs

h, cx, t = (Gate.from_name(name) for name in ["h", "cx", "t"])
H_PAIR = Circ([h(0), h(0)]).rotate_representative()
X_PAIR = IdentityCirc(Circ([Gate.from_name("x")(0), Gate.from_name("x")(0)]))
EXPLORING = re.compile(r"^Exploring [0-9a-f]+ \d+ Identity \{ .*\} \(\d+ queued\)$")


@pytest.fixture(scope="module")
def eccs():
    return RawECCs.generate(Evaluator(2), [h, cx, t], 4).simplify().filter_single()


@pytest.fixture(scope="module")
def prover(eccs):
    return IdentityProver.build_from_eccs(eccs)


@pytest.fixture(scope="module")
def identities(eccs):
    return sorted(set(triple[0] for triple in eccs.to_identity_circuits()))


def reaches(raw, start, index, seen=()):
    """Whether following dependencies from `start` comes back to `index`."""
    dependency = raw[start][1]
    if dependency is None:
        return False
    return any(d == index or (d not in seen and reaches(raw, d, index, seen + (d,))) for d in dependency)


def test_exported_proofs_are_well_formed(prover, identities, capfd):
    exported = 0
    assumed = prover.get_assumed()
    for target in identities:
        proof = prover.export_proof(target, 3, 100000)
        assert (proof is None) == (prover.prove_identity(target, 3, 100000) is not None and target not in assumed)
        if proof is None:
            continue
        exported += 1
        raw = proof.raw
        assert raw[0][0] == target and repr(proof) == str(len(raw))
        for index, (identity, dependency) in enumerate(raw):
            if dependency is None:
                assert identity in assumed
            else:
                assert all(0 <= d < len(raw) for d in dependency)
                assert not reaches(raw, index, index)
        lines = str(proof).splitlines(keepends=True)
        assert len(lines) == len(raw) and all(line.startswith(f"{k}: Identity {{ ") for k, line in enumerate(lines))
    assert exported > 0
    out = capfd.readouterr().out.splitlines()
    assert out and all(EXPLORING.match(line) for line in out)


@pytest.mark.parametrize("max_size", [3, 4])
def test_every_assumption_exports_as_its_own_proof(max_size, capfd):
    # Also those whose search would rewrite them into the empty identity, which counts as unproved
    # (h(0) h(0) and t(0) tdg(0) up to three instructions).
    prover = IdentityProver.build_from_eccs(RawECCs.generate(Evaluator(2), [h, cx, t], max_size).simplify().filter_single())
    capfd.readouterr()
    assumed = prover.get_assumed()
    assert H_PAIR in assumed
    for assumption in assumed:
        proof = prover.export_proof(assumption, 3, 100000)
        assert proof is not None, assumption
        assert proof.raw == [(assumption, None)]
        assert str(proof) == f"0: {assumption} <- ASSUME\n"
    assert capfd.readouterr().out == ""


@pytest.mark.parametrize("identity", [X_PAIR, IdentityCirc(Circ([]))])
def test_unprovable_identity_exports_nothing(prover, identity, capfd):
    assert prover.export_proof(identity, 3, 1000) is None
    assert capfd.readouterr().out == ""


def test_state_limit(prover, identities, capfd):
    limited = 0
    for target in identities:
        try:
            prover.export_proof(target, 3, 1)
        except eqvora.InternalFailure as failure:
            assert str(failure) == "Failed to export proof for proved identity"
            assert capfd.readouterr().out.endswith("\nProof search exceeded limit of 1 states.\n")
            limited += 1
    assert limited > 0
    with internal_failure("index out of bounds: the len is 20 but the index is 20"):
        prover.export_proof(IdentityCirc(Circ([h(0)] * 20)), 3, 1000)


def test_proof_from_raw_entries():
    entries = [(H_PAIR, (1, 99)), (X_PAIR, None)]
    proof = Proof(entries)
    assert proof.raw == entries
    assert proof.raw is not proof.raw
    assert str(proof) == "0: Identity { h(0) h(0) (0) } <- 1, 99\n1: Identity { x(0) x(0) (0) } <- ASSUME\n"
    assert repr(proof) == "2"
    assert (str(Proof([])), repr(Proof([]))) == ("", "0")
    # A sequence of its raw entries, while its repr stays the entry count.
    assert (len(proof), list(proof), list(Proof([]))) == (2, entries, [])
    assert Proof(data=((H_PAIR, [0, 0]),)).raw == [(H_PAIR, (0, 0))]


@pytest.mark.parametrize(
    "data, error",
    [
        ([(H_PAIR,)], TypeError),
        ([(H_PAIR, 1)], TypeError),
        ([(H_PAIR, (1,))], TypeError),
        ([(H_PAIR.inner, None)], TypeError),
        ([(H_PAIR, ("a", 1))], TypeError),
        ("ab", TypeError),
        ([(H_PAIR, (-1, 0))], OverflowError),
    ],
)
def test_malformed_proof_data(data, error):
    with pytest.raises(error):
        Proof(data)


def test_proof_class_texts():
    assert Proof.__doc__.startswith("Exported proof DAG.")
    assert Proof.__text_signature__ == "(data)"
    assert Proof.raw.__doc__ == "Returns raw proof entries."
    with pytest.raises(AttributeError):
        Proof([]).raw = []
