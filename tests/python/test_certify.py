import json
from pathlib import Path

import numpy as np
import pytest

import eqvora
from conftest import g, run_eqvora
from eqvora import Certification, Circ, ECCs, Evaluator, Gate, IdentityCirc, IdentityProver, Proof, RawECCs
from eqvora.circuit_text import parse_circuit, parse_identity

DATA = Path(__file__).parent / "data"
GOLDEN = Path(__file__).parent / "golden"

# A rotation by 0.3 rad: a gate known by its numbers alone.
NUMERIC = Gate("certify_test_rotation", [],
               np.array([[np.cos(0.3), -np.sin(0.3)], [np.sin(0.3), np.cos(0.3)]], dtype=complex))


def classes(*texts, nqubits=None):
    """An unchecked collection of the classes written as lists of circuit texts."""
    groups = [[parse_circuit(text) for text in group] for group in texts]
    width = max(c.nqubits() for group in groups for c in group)
    return ECCs._from_classes(groups, width if nqubits is None else nqubits)


def generated(gates, nqubits, max_size):
    with eqvora.quiet():
        return RawECCs.generate(Evaluator.seeded(nqubits, 5), [g(name) for name in gates], max_size).simplify()


def certifies_completely(eccs):
    outcome = eccs.certify()
    return isinstance(outcome, Certification) and outcome == (list(range(len(eccs))), [], [])


@pytest.mark.parametrize("gates, nqubits, max_size", [
    (["h", "cx", "t"], 3, 4),
    (["h", "s", "cx"], 2, 4),
    (["h", "x", "cz", "swap"], 2, 3),
    (["h", "t1/2", "cy"], 2, 3),
    (["h", "rz(pi/3)"], 1, 6),
    (["h", "rz(pi/5)", "rz(pi/16)"], 1, 5),
])
def test_generated_collections_certify_completely(gates, nqubits, max_size):
    eccs = generated(gates, nqubits, max_size)
    assert len(eccs) > 0 and certifies_completely(eccs)


@pytest.mark.parametrize("name", sorted(p.name for p in GOLDEN.glob("*.eccs")))
def test_stored_collections_certify_completely(name):
    assert certifies_completely(ECCs.from_postcard(GOLDEN / name))


@pytest.mark.parametrize("name", sorted(p.name for p in DATA.glob("*.json")))
def test_quartz_fixtures_certify_completely(name):
    assert certifies_completely(ECCs.from_quartz(DATA / name, check=False))


@pytest.mark.holds_false_classes
def test_certification_sorts_classes_into_the_three_lists():
    eccs = classes(
        ["h(0) h(0)", "x(0) x(0)"],
        # A relative phase of pi/80: rz(pi/5) against three rz(pi/16).
        ["rz(pi/5)(0)", "rz(pi/16)(0) rz(pi/16)(0) rz(pi/16)(0)"],
        ["cx(0, 1)", "cx(1, 0)"],
        ["certify_test_rotation(0) h(0)", "h(0) certify_test_rotation(0)"],
        ["t(0)"],
    )
    outcome = eccs.certify()
    by_first = {str(ecc.circuits()[0]): k for k, ecc in enumerate(eccs)}
    assert sorted(outcome.certified) == sorted(by_first[c] for c in ["[h(0), h(0)]", "[t(0)]"])
    refuted = dict(outcome.refuted)
    assert set(refuted) == {by_first["[rz(pi/5)(0)]"], by_first["[cx(0, 1)]"]}
    assert refuted[by_first["[cx(0, 1)]"]] == (
        "circuit 0 [cx(0, 1)] and circuit 1 [cx(1, 0)] differ beyond a global phase")
    [(position, reason)] = outcome.not_certifiable
    assert str(eccs[position].circuits()[0]).startswith("[certify_test_rotation(0)")
    assert "gate certify_test_rotation has no exact form" in reason


@pytest.mark.holds_false_classes
def test_certification_sees_the_trailing_permutations():
    # Three cx are a swap: with the swap's permutation the class holds, without it not.
    three_cx = "cx(0, 1) cx(1, 0) cx(0, 1)"
    assert certifies_completely(classes(["", f"{three_cx} (1 0)"], nqubits=2))
    assert classes([three_cx, ""], nqubits=2).certify().refuted != []


def quartz_class_file(tmp_path, *circuits):
    """A Quartz ECC set of one class of one-qubit circuits, each a list of gate names."""
    written = [[[1, len(names)], [[name, ["Q0"], ["Q0"]] for name in names]] for names in circuits]
    path = tmp_path / "rules.json"
    path.write_text(json.dumps([[[0], [0]], {"0_0": written}]))
    return path


def test_unchecked_quartz_sets_leave_the_judgement_to_certification(tmp_path):
    path = quartz_class_file(tmp_path, ["t", "t"], ["s"], ["z"])
    with pytest.raises(ValueError, match="not equivalent"):
        ECCs.from_quartz(path)
    assert ECCs.from_quartz(path, check=False).certify().refuted == [
        (0, "circuit 0 [t(0) t(0)] and circuit 2 [z(0)] differ beyond a global phase")]


def test_check_exact_on_the_command_line(tmp_path):
    good = run_eqvora("check", "--exact", str(DATA / "h_cx_t_tdg_q3_n3.json"))
    assert good.returncode == 0 and "certified        20" in good.stdout
    bad = run_eqvora("check", "--exact", str(quartz_class_file(tmp_path, ["t", "t"], ["z"])))
    assert bad.returncode == 1
    assert bad.stdout.splitlines()[0].startswith("FAILED: 1 of 1 classes")
    assert "  class 0: circuit 0 [t(0) t(0)] and circuit 1 [z(0)] differ beyond a global phase" in bad.stdout
    # Without --exact a Quartz set gets the randomized check of every class.
    randomized = run_eqvora("check", str(quartz_class_file(tmp_path, ["t", "t"], ["z"])))
    assert randomized.returncode == 1 and "fail the randomized check" in randomized.stdout


@pytest.mark.parametrize("text", [
    "h(0) h(0)",
    "cx(0, 1) cx(0, 1)",
    "cx(0, 1) cx(1, 0) cx(0, 1) (1 0)",
    "swap(0, 1) swap(1, 2) (1 2 0)",
    " ".join(["t(0)"] * 8),
    "h(0) t(0) t(0) h(0) t(0) t(0) h(0) t(0) t(0)",
    "rz(pi/16)(0) rz(pi/16)(0) tdg1/2(0)",
])
def test_identities_certify(text):
    identity = parse_identity(text)
    assert identity.certify() is True
    # The randomized check agrees on which way the permutation goes.
    assert identity.check()


@pytest.mark.parametrize("instrs, perm", [
    ([("h", (0, 255))], 1),
    ([("cx", (0, 1)), ("cx", (1, 0)), ("cx", (0, 1))], 2),
    ([("swap", (0, 1)), ("swap", (1, 2))], 3),
    ([("t1/2", (0, 255)), ("rz(-pi/16)", (0, 255))], 1),
])
def test_non_identities_are_refuted(instrs, perm):
    raw = perm << 24 | sum(q << 3 * q for q in range(perm))  # the identity permutation on `perm` qubits
    assert IdentityCirc.from_python({"instrs": instrs, "perm": {"raw": raw}}).certify() is False


def test_identities_with_a_numeric_gate_are_not_certifiable():
    identity = IdentityCirc(Circ([NUMERIC(0), NUMERIC.adjoint()(0)]))
    with pytest.raises(ValueError, match="gate certify_test_rotation has no exact form"):
        identity.certify()


@pytest.fixture(scope="module")
def prover_and_proofs():
    eccs = generated(["h", "cx", "t"], 2, 4).filter_single()
    with eqvora.quiet():
        prover = IdentityProver.build_from_eccs(eccs)
        targets = sorted({identity for identity, _, _ in eccs.to_identity_circuits()})
        proofs = [p for p in (prover.export_proof(target, 3, 100000) for target in targets) if p is not None]
    return prover, proofs


def test_prover_assumptions_certify(prover_and_proofs):
    prover, _ = prover_and_proofs
    assert prover.certify() == (list(range(len(prover.get_assumed()))), [], [])


def test_exported_proofs_verify(prover_and_proofs):
    prover, proofs = prover_and_proofs
    assert any(len(p) > 1 for p in proofs)
    assert all(proof.verify(prover) is True for proof in proofs)


def forged(proof, k, identity=None, dependency=...):
    """The proof with entry k's identity and/or dependency replaced."""
    raw = proof.raw
    entry, old = raw[k]
    raw[k] = (identity or entry, old if dependency is ... else dependency)
    return Proof(raw)


def first_user(proof, k):
    """The first of entry k and the entries derived from it: where a changed identity k shows."""
    return min([k] + [j for j, (_, dependency) in enumerate(proof.raw) if dependency and k in dependency])


def test_forged_proofs_are_refused_at_the_entry(prover_and_proofs):
    prover, proofs = prover_and_proofs
    proof = max(proofs, key=len)
    k = next(k for k, (_, dependency) in enumerate(proof.raw) if dependency is not None)
    assumed = next(k for k, (_, dependency) in enumerate(proof.raw) if dependency is None)
    other = parse_identity("x(0) x(0)")
    cases = [
        (forged(proof, k, identity=other), first_user(proof, k), "are not what one rewriting round"),
        (forged(proof, k, dependency=(k, k)), k, "are not what one rewriting round"),
        (forged(proof, k, dependency=(0, len(proof))), k, f"depends on entry {len(proof)} of a proof"),
        (forged(proof, assumed, identity=other), first_user(proof, assumed), "is not an assumption|are not what"),
    ]
    for bad, first, message in cases:
        with pytest.raises(ValueError, match=rf"^entry {first}: .*({message})"):
            bad.verify(prover)


def test_proof_and_prove_certify_on_the_command_line(tmp_path):
    collection, prover = tmp_path / "c.eccs", tmp_path / "p.prover"
    assert run_eqvora("generate", "h,cx,t", "--qubits", "2", "--max-size", "3", "--out", str(collection),
                      "-q").returncode == 0
    built = run_eqvora("prove", str(collection), "--out", str(prover), "--certify", "-q")
    assert built.returncode == 0 and "exact certification of the assumptions: 6 of 6 certified" in built.stdout
    proved = run_eqvora("proof", str(prover), "h(0) h(0)", "--certify")
    assert proved.returncode == 0 and proved.stdout.splitlines()[-1].startswith("CERTIFIED: ")


def test_a_proof_running_in_a_circle_is_refused(prover_and_proofs):
    prover, _ = prover_and_proofs
    # The rule of cx cx rewrites this identity into itself: a step that checks, but proves nothing.
    circular = parse_identity("cx(0, 1) t(0) cx(0, 1) tdg(0)")
    rule = parse_identity("cx(0, 1) cx(0, 1)")
    with pytest.raises(ValueError, match="^entry 0: its derivation runs in a circle"):
        Proof([(circular, (0, 1)), (rule, None)]).verify(prover)
