"""Collections built from Python: from the user's circuits, from Quartz JSON files, and the swap-free export."""

import json
from pathlib import Path

import pytest

import eqvora
from conftest import g, run_eqvora
from eqvora import interop
from eqvora.circuit_text import parse_circuit
from unitary import circuit_unitary, phase_key

# Written by Quartz's own generator: {h, cx, t, tdg}, 3 qubits, up to 3 gates, 20 classes of 60 circuits.
QUARTZ_FIXTURE = Path(__file__).parent / "data" / "h_cx_t_tdg_q3_n3.json"
# Published with Quartz (Clifford+T, up to 5 gates), 12 classes of 24 circuits, in the older header form
# [qubits, input parameters, parameters, gates, [hash], [re, im]]; circuits of a class may say 1 or 2 qubits.
QUARTZ_LEGACY = Path(__file__).parent / "data" / "clifford_t_legacy_header_excerpt.json"


@pytest.fixture(scope="module")
def h_cx_t():
    """{h, cx, t} on three qubits up to four instructions: classes whose circuits end in several permutations."""
    return eqvora.RawECCs.generate(eqvora.Evaluator(3), [g("h"), g("cx"), g("t")], 4).simplify()


def stored(eccs):
    return [list(ecc._stored_circuits()) for ecc in eccs.to_list()]


def test_a_collection_from_simplify_comes_back_unchanged(h_cx_t):
    assert eqvora.ECCs.from_circuits(stored(h_cx_t)[::-1]) == h_cx_t
    assert eqvora.ECCs.from_circuits([]) == eqvora.ECCs.from_circuits([], 0)


def test_hand_picked_rules_are_padded_relabelled_and_sorted():
    # Each class keeps its order, its first circuit relabelled onto the lowest qubits; classes are sorted.
    rules = eqvora.ECCs.from_circuits([[parse_circuit("h(2) h(2)"), eqvora.Circ([])],
                                       [parse_circuit("cx(0, 1) cx(1, 0) cx(0, 1)"), eqvora.Circ([], [1, 0])]], 3)
    assert [str(ecc) for ecc in rules.to_list()] == [
        "ECC {\n\tcx(0, 1) cx(1, 0) cx(0, 1),\n\tswap(0, 1),\n}", "ECC {\n\th(0) h(0),\n\t,\n}"]
    prover = eqvora.IdentityProver.build_from_eccs(rules)
    assert len(prover.get_assumed()) == 2


@pytest.mark.parametrize("groups, error, message", [
    ([[parse_circuit("h(0)"), parse_circuit("x(0)")]], ValueError,
     r"^class 0, circuit 1 is not equivalent to the class's circuit 0: Circuit \{ x\(0\) \(0\) \} is not"),
    ([[eqvora.Circ([])], [parse_circuit("t(0) t(0)"), parse_circuit("s(0)"), parse_circuit("s(0) (0)"),
                          parse_circuit("z(0)")]], ValueError, r"^class 1, circuit 3 is not equivalent"),
    ([[parse_circuit("x(0) (1 0)"), parse_circuit("x(1)")]], ValueError, r"^class 0, circuit 1 is not"),
    ([[]], ValueError, "^class 0 has no circuit$"),
    ([[parse_circuit("h(0)"), "h(0)"]], TypeError, "^class 0, circuit 1: expected an eqvora.Circ, not str$"),
])
def test_from_circuits_refuses_what_is_no_class(groups, error, message):
    with pytest.raises(error, match=message):
        eqvora.ECCs.from_circuits(groups)


def test_from_circuits_checks_the_qubit_count():
    with pytest.raises(ValueError, match="nqubits=1: the circuits need 2 qubits"):
        eqvora.ECCs.from_circuits([[parse_circuit("cx(0, 1)")]], 1)
    with pytest.raises(ValueError, match="eqvora at most 8"):
        eqvora.ECCs.from_circuits([], 9)


def test_quartz_export_reads_back(h_cx_t, tmp_path):
    written, rewritten = tmp_path / "written.json", tmp_path / "rewritten.json"
    rules = h_cx_t.filter_single()
    rules.dump_quartz(written)
    assert len(json.loads(written.read_text())[1]) > len(rules)  # several frames of some classes
    read = eqvora.ECCs.from_quartz(written, 3)
    # Quartz keeps no permutation: each class comes back in its first circuit's frame, as ECC.circuits() lists it.
    framed = [[eqvora.Circ(instrs, range(3)).remove_swaps() for instrs in ecc.circuits()] for ecc in rules.to_list()]
    assert read == eqvora.ECCs.from_circuits(framed, 3)
    read.dump_quartz(rewritten)
    assert rewritten.read_bytes() == written.read_bytes()


def test_quartz_generator_file_reads_and_builds_a_prover():
    eccs = eqvora.ECCs.from_quartz(QUARTZ_FIXTURE)
    assert len(eccs) == 20
    assert sum(len(ecc.circuits()) for ecc in eccs.to_list()) == 60
    assert eccs.check() == []
    prover = eqvora.IdentityProver.build_from_eccs(eccs)
    assumed = prover.get_assumed()
    identities = {identity for identity, _, _ in eccs.to_identity_circuits()}
    assert 0 < len(assumed) < len(identities)
    for identity in identities - set(assumed):
        assert prover.prove_identity(identity, 3, 100_000) is None  # None: proved


def with_headers(form, path):
    """The classes of the Quartz file at `path`, each circuit's header rewritten by `form(qubits, gates)`."""
    _, classes = json.loads(path.read_text())
    return {key: [[form(header[0], header[-3]), instrs] for header, instrs in circuits]
            for key, circuits in classes.items()}


@pytest.mark.parametrize("form", [
    lambda q, m: [q, 0, 0, m, ["1445fd915362c"], [-0.63, -0.32]],
    lambda q, m: [q, m, ["1445fd915362c"], [0.25, 1]],
    lambda q, m: [q, m],
], ids=["legacy", "with hash", "plain"])
def test_every_quartz_header_form_reads_the_same_classes(tmp_path, form):
    path = tmp_path / "rules.json"
    path.write_text(json.dumps([[], with_headers(form, QUARTZ_LEGACY)]))
    eccs = eqvora.ECCs.from_quartz(path)
    assert eccs == eqvora.ECCs.from_quartz(QUARTZ_LEGACY)
    assert (len(eccs), sum(len(ecc.circuits()) for ecc in eccs.to_list())) == (12, 24)
    assert eccs.check() == []


def test_prove_command_reads_a_quartz_rule_set():
    result = run_eqvora("prove", QUARTZ_FIXTURE, "-q", "--show-assumptions", "1")
    assert result.returncode == 0, result.stderr
    assert f"collection   {QUARTZ_FIXTURE}" in result.stdout
    assert "classes      20" in result.stdout
    assert "assumptions (1 of " in result.stdout


def quartz_file(tmp_path, text):
    path = tmp_path / "rules.json"
    path.write_text(text)
    return path


def document(*circuits):
    return json.dumps([[[0], [0]], {"0_0": list(circuits)}])


H0 = [[1, 1], [["h", ["Q0"], ["Q0"]]]]


@pytest.mark.parametrize("text, message", [
    ('[[[0],[0]],\n {"0_0": [}]', r"malformed JSON at line 2, column 11: Expecting value"),
    ("{}", r"a Quartz ECC set is \[meta, \{key: class, ...\}\]"),
    ('[[[0],[0]], {"0_0": 3}]', r"class '0_0' is not a list of circuits"),
    (document([[1], []]), r"class '0_0', circuit 0: a circuit is \[\[qubits, gates\], \[instructions\]\]"),
    (document([[1, 2], H0[1]]), "the header announces 2 gates, the list holds 1"),
    (document([[1, 1], [["rz", ["Q0"], ["Q0", "P0"]]]]), r"instruction 0 \('rz' on Q0, P0\): symbolic parameters"),
    (document([[1, 1, 2, 2, ["ab"], [0.5, 0]], [["add", ["P1"], ["P0", "P0"]], ["rz", ["Q0"], ["Q0", "P1"]]]]),
     "the header announces 2 parameters: symbolic parameters are not supported"),
    (document([[1, 2, ["ab"], [0.5, 0]], [["add", ["P1"], ["P0", "P0"]], ["rz", ["Q0"], ["Q0", "P1"]]]]),
     r"instruction 0 \('add' on P0, P0\): symbolic parameters are not supported"),
    (document([[1, 0, ["ab"], "re, im"], []]), r"a circuit is .* or with the header \[qubits, gates, \[hashes\]"),
    (document([[1, 0, 0], []]), r"a circuit is \[\[qubits, gates\], \[instructions\]\]"),
    (document([[1, 1], [["u3", ["Q0"], ["Q0"]]]]), r"instruction 0 \('u3' on Q0\): no eqvora gate is named 'u3'"),
    (document([[1, 1], [["h", ["Q0"], ["q0"]]]]), r"qubit 'q0' is not a qubit name Q<k>"),
    (document([[2, 1], [["cx", ["Q0", "Q0"], ["Q0", "Q0"]]]]), "cx takes 2 distinct qubits"),
    (document([[2, 1], [["cx", ["Q0"], ["Q0"]]]]), "cx takes 2 distinct qubits"),
    (document([[1, 1], [["h", ["Q1"], ["Q1"]]]]), "qubit beyond the circuit's 1 qubits"),
    (document([[9, 0], []]), "the circuit has 9 qubits, more than the collection's 8"),
    (document(H0, [[1, 1], [["x", ["Q0"], ["Q0"]]]]), "class 0, circuit 1 is not equivalent"),
    ("[" * 100_000, "malformed JSON: nested too deeply"),
    ('[[], {"0_0": ' + "[" * 100_000 + "]" * 100_000 + "}]", "malformed JSON: nested too deeply"),
    ('[[], {"0_0": [], "0_1": [}]', r"malformed JSON at line 1, column 26: Expecting value"),
    ('[[], {"0_0": []} 7]', r"malformed JSON at line 1, column 18: Expecting ',' delimiter"),
    ("[[], []]", r"a Quartz ECC set is \[meta"),
])
def test_bad_quartz_files_raise_value_error(tmp_path, text, message):
    with pytest.raises(ValueError, match=message):
        eqvora.ECCs.from_quartz(quartz_file(tmp_path, text))


def test_define_gates_registers_the_phase_gates_a_quartz_file_names(tmp_path):
    # Angles that no other test defines: the registry is shared by the whole process.
    path = quartz_file(tmp_path, document([[1, 2], [["rz(5*pi/9)", ["Q0"], ["Q0"]], ["rz(-5*pi/9)", ["Q0"], ["Q0"]]]],
                                          [[1, 0], []]))
    with pytest.raises(ValueError, match=r"no eqvora gate is named 'rz\(5\*pi/9\)'"):
        eqvora.ECCs.from_quartz(path)
    result = run_eqvora("prove", path, "--define-gates", "-q")
    assert result.returncode == 0, result.stderr
    assert "classes      1" in result.stdout
    eccs = eqvora.ECCs.from_quartz(path, define_gates=True)
    rz = eqvora.Gate.from_name("rz(5*pi/9)")
    assert rz.adjoint() == eqvora.Gate.from_name("rz(-5*pi/9)")
    assert sorted(" ".join(map(str, c)) for c in eccs.to_list()[0].circuits()) == ["", "rz(5*pi/9)(0) rz(-5*pi/9)(0)"]


def test_quartz_circuit_wider_than_the_collection(tmp_path):
    path = quartz_file(tmp_path, document([[2, 1], [["cx", ["Q0", "Q1"], ["Q0", "Q1"]]]]))
    with pytest.raises(ValueError, match="the circuit has 2 qubits, more than the collection's 1"):
        eqvora.ECCs.from_quartz(path, 1)


@pytest.mark.parametrize("text, message", [
    ("[1,", "malformed JSON at line 1, column 4"),
    ("[" * 100_000, "malformed JSON: nested too deeply"),
])
def test_quartz_file_errors_reach_the_command_line(tmp_path, text, message):
    result = run_eqvora("prove", quartz_file(tmp_path, text))
    assert result.returncode == 2
    assert message in result.stderr and "Traceback" not in result.stderr


def test_swap_free_export_keeps_the_gate_set_and_one_unitary_per_class(h_cx_t, tmp_path):
    path = tmp_path / "swap_free.json"
    interop.dump_quartz_swap_free(h_cx_t, path)
    classes = json.loads(path.read_text())[1]
    assert classes
    for circuits in classes.values():
        assert len(circuits) >= 2
        gates = {name for _, instrs in circuits for name, _, _ in instrs}
        assert gates <= {"h", "cx", "t", "tdg"}
        unitaries = {phase_key(circuit_unitary([g(name)(*(int(q[1:]) for q in qubits))
                                                for name, qubits, _ in instrs], 3))
                     for _, instrs in circuits}
        assert len(unitaries) == 1
    assert eqvora.ECCs.from_quartz(path, 3) == interop.swap_free(h_cx_t)


def permutation_groups(circuits):
    """The circuits of a class grouped by their trailing permutation (as swap gates)."""
    groups = {}
    for c in circuits:
        groups.setdefault(tuple(map(str, c.instrs_with_swaps()[len(c):])), []).append(c)
    return list(groups.values())


def test_swap_free_keeps_every_group_sharing_a_permutation_in_its_own_frame(h_cx_t):
    expected = [len(group) for circuits in stored(h_cx_t) for group in permutation_groups(circuits) if len(group) >= 2]
    kept = stored(interop.swap_free(h_cx_t))
    assert all(len(c.instrs_with_swaps()) == len(c) for circuits in kept for c in circuits)
    # The collection (up to 4 instructions, simplified) holds no swap of three cx: those classes are the added
    # rules of the swap.
    groups = [circuits for circuits in kept if not any("cx(0, 1) cx(1, 0) cx(0, 1)" in str(c) for c in circuits)]
    assert sorted(map(len, groups)) == sorted(expected)
    assert len(kept) > sum(1 for circuits in stored(h_cx_t) if len(permutation_groups(circuits)[0]) >= 2)


def test_swap_free_export_holds_the_rules_of_the_swap_of_three_cx(h_cx_t):
    rules = interop.swap_free(h_cx_t)
    assert rules.check() == []
    classes = {tuple(" ".join(map(str, c)) for c in ecc.circuits()) for ecc in rules.to_list()}
    swap = "cx(0, 1) cx(1, 0) cx(0, 1)"
    assert {(swap, "cx(1, 0) cx(0, 1) cx(1, 0)"), (f"h(0) {swap}", f"{swap} h(1)"),
            (f"cx(0, 2) {swap}", f"{swap} cx(1, 2)")} <= classes
    # Without cx the export has no swap to spell.
    assert not any("cx" in " ".join(c) for c in stored_texts(interop.swap_free(eqvora.ECCs.from_circuits(
        [[parse_circuit("h(0) h(0)"), eqvora.Circ([], [0, 1])]]))))


def stored_texts(eccs):
    return [[str(c) for c in circuits] for circuits in stored(eccs)]


def test_swap_free_export_holds_rules_whose_circuits_end_in_a_permutation():
    # cx(1, 0) t(1) and t(1) cx(1, 0) share their class with circuits of another permutation only.
    eccs = eqvora.RawECCs.generate(eqvora.Evaluator(3), [g("h"), g("cx"), g("t"), g("tdg")], 2).simplify()
    classes = [sorted(" ".join(map(str, c)) for c in ecc.circuits()) for ecc in interop.swap_free(eccs).to_list()]
    assert ["cx(1, 0) t(1)", "t(1) cx(1, 0)"] in classes or ["cx(0, 1) t(0)", "t(0) cx(0, 1)"] in classes


def test_generate_writes_the_swap_free_export(tmp_path):
    out = tmp_path / "rules.json"
    result = run_eqvora("generate", "h,cx,t", "--qubits", "3", "--max-size", "3", "--out", tmp_path / "c.eccs",
                        "--quartz-swap-free", out, "-q")
    assert result.returncode == 0, result.stderr
    assert f"swap-free Quartz JSON  {out}" in result.stdout
    names = {name for circuits in json.loads(out.read_text())[1].values() for _, instrs in circuits
             for name, _, _ in instrs}
    assert names <= {"h", "cx", "t", "tdg"}
