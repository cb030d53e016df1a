import os
import subprocess

import pytest

import eqvora
from conftest import g, run_eqvora
from eqvora.optimizer import replay, run

qiskit = pytest.importorskip("qiskit")
from qiskit.quantum_info import Operator  # noqa: E402

HEADER = 'OPENQASM 2.0;\ninclude "qelib1.inc";\n'


def qasm(nqubits, body):
    return f"{HEADER}qreg q[{nqubits}];\n" + "".join(f"{line};\n" for line in body.split(";") if line.strip())


def gate_lines(text):
    """The gate statements of an OpenQASM text, without the header and declarations."""
    skip = ("OPENQASM", "include", "qreg", "creg")
    return [line.rstrip(";") for line in text.splitlines() if line and not line.startswith(skip)]


def same_unitary(a, b):
    return Operator(a).equiv(Operator(b))


@pytest.fixture(scope="module")
def rules():
    """Classes of up to three gates on two qubits over h, x, cx and the phase gates of t."""
    names = ["h", "x", "cx", "t", "tdg", "s", "sdg", "z"]
    with eqvora.quiet():
        raw = eqvora.RawECCs.generate(eqvora.Evaluator.seeded(2, 7), [g(n) for n in names], 3)
    return raw.simplify().filter_single()


TOFFOLI = ("h q[2]; cx q[1],q[2]; tdg q[2]; cx q[0],q[2]; t q[2]; cx q[1],q[2]; tdg q[2]; cx q[0],q[2]; "
           "t q[1]; t q[2]; h q[2]; cx q[0],q[1]; t q[0]; tdg q[1]; cx q[0],q[1]")


@pytest.mark.parametrize("nqubits, body, most", [
    (1, "h q[0]; h q[0]", 0),
    (2, "cx q[0],q[1]; cx q[0],q[1]", 0),
    (1, "t q[0]; t q[0]", 1),  # s
    (2, "t q[0]; cx q[0],q[1]; tdg q[0]", 1),  # the phases cancel across the control
    (2, "cx q[0],q[1]; cx q[1],q[0]; cx q[0],q[1]", 3),  # a swap: three cx again once undone
])
def test_small_circuits_reach_their_optimum_and_equal_their_input(rules, nqubits, body, most):
    text = qasm(nqubits, body)
    outcome = run(text, rules, time_limit=2, seed=1)
    assert outcome.check == "equal"
    assert len(gate_lines(outcome.circuit)) <= most
    assert same_unitary(qiskit.qasm2.loads(outcome.circuit), qiskit.qasm2.loads(text))


def test_t_t_becomes_s_when_s_is_in_the_rule_set(rules):
    assert gate_lines(eqvora.optimize(qasm(1, "t q[0]; t q[0]"), rules, time_limit=0)) == ["s q[0]"]


def test_a_swap_of_three_cx_is_a_wire_map_with_output_permutation(rules):
    text = qasm(3, "cx q[0],q[1]; cx q[1],q[0]; cx q[0],q[1]; h q[1]")
    circuit, wire_map = eqvora.optimize(text, rules, time_limit=1, seed=2, output_permutation=True)
    assert gate_lines(circuit) == ["h q[0]"]
    assert wire_map == [1, 0, 2]


def test_operations_outside_the_rule_set_stay_in_place(rules):
    text = qasm(3, "h q[0]; rz(0.3) q[0]; h q[0]; ccx q[0],q[1],q[2]; h q[1]; h q[1]; barrier q[0],q[2]")
    out = eqvora.optimize(text, rules, time_limit=1, seed=3)
    assert gate_lines(out) == ["h q[0]", "rz(0.3) q[0]", "h q[0]", "ccx q[0],q[1],q[2]", "barrier q[0],q[2]"]


def test_a_qiskit_circuit_gives_a_qiskit_circuit_with_its_registers(rules):
    a, b = qiskit.QuantumRegister(2, "a"), qiskit.QuantumRegister(1, "b")
    qc = qiskit.QuantumCircuit(a, b)
    qc.h(a[0])
    qc.cx(a[0], b[0])
    qc.cx(a[0], b[0])
    qc.t(a[1])
    qc.h(a[0])
    out = eqvora.optimize(qc, rules, time_limit=1, seed=4)
    assert isinstance(out, qiskit.QuantumCircuit)
    assert out.qregs == qc.qregs
    assert [i.operation.name for i in out.data] == ["t"]
    assert same_unitary(out, qc)


def test_a_seed_and_a_work_budget_reproduce_a_run(rules, monkeypatch):
    text = open(os.path.join(os.path.dirname(__file__), "data", "nam_tof_3.qasm")).read()
    runs = []
    for threads in ("1", "2"):
        monkeypatch.setenv("EQVORA_NUM_THREADS", threads)
        runs.append(run(text, rules, time_limit=60, seed=5, max_rewrites=300))
    assert runs[0].circuit == runs[1].circuit


def test_the_log_replays_to_the_same_circuit(rules, tmp_path):
    text = open(os.path.join(os.path.dirname(__file__), "data", "nam_tof_3.qasm")).read()
    log = tmp_path / "rewrites.jsonl"
    circuit, wire_map = eqvora.optimize(text, rules, time_limit=1, seed=6, output_permutation=True, log=log)
    assert replay(text, rules, log) == (circuit, wire_map)
    lines = log.read_text().splitlines()
    assert '"pass": "rotation merging"' in lines[1] and '"source": ' in lines[2]


def test_ctrl_c_returns_the_best_circuit_so_far(rules):
    text = open(os.path.join(os.path.dirname(__file__), "data", "nam_tof_3.qasm")).read()
    # From another process: the search holds the interpreter, so no thread of this one could send it.
    sender = subprocess.Popen(["sh", "-c", f"sleep 0.5; kill -INT {os.getpid()}"])
    outcome = run(text, rules, time_limit=60, seed=7)
    sender.wait()
    assert outcome.interrupted and outcome.seconds < 30
    assert outcome.check == "equal"


@pytest.mark.parametrize("circuit, message", [
    (qasm(1, "frobnicate q[0]"), "'frobnicate' is not defined"),
    (HEADER, "the circuit has no qubits"),
    (HEADER + "qreg q[100000000];", "the optimizer reads at most 65536"),  # refused before parsing
    (qasm(2, "cz q[0],q[1]; y q[1]"), "shares no gate with the circuit"),
])
def test_bad_input_is_a_value_error(rules, circuit, message):
    with pytest.raises(ValueError, match=message):
        eqvora.optimize(circuit, rules, time_limit=0)


def test_the_default_rules_are_made_once_into_the_cache_folder_and_undo_a_toffoli(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path))
    text = qasm(3, TOFFOLI + "; " + TOFFOLI)
    # Three-qubit rules find that a Toffoli twice is nothing (this seed within this many rewrites).
    outcome = run(text, time_limit=60, seed=2, max_rewrites=600)
    assert gate_lines(outcome.circuit) == [] and outcome.check == "equal"
    [cached] = (tmp_path / "eqvora").iterdir()
    made = cached.stat().st_mtime_ns
    eqvora.optimize(text, time_limit=0)
    assert cached.stat().st_mtime_ns == made


def test_the_command_writes_the_circuit_and_a_summary(tmp_path, rules):
    rules_path = tmp_path / "rules.eccs"
    rules.dump_postcard(rules_path)
    source = tmp_path / "in.qasm"
    source.write_text(qasm(2, "h q[0]; h q[0]; cx q[0],q[1]; t q[1]; t q[1]"))
    result = run_eqvora("optimize", source, "--rules", rules_path, "--time", 1, "--seed", 1)
    assert result.returncode == 0, result.stderr
    assert gate_lines(result.stdout) == ["cx q[0],q[1]", "s q[1]"]
    assert result.stderr.startswith("gates 5 → 2 (cx 1 → 1, h 2 → 0, s 0 → 1, t 2 → 0)")
    assert result.stderr.rstrip().endswith("check: equal")


@pytest.mark.parametrize("body, message", [
    ("frobnicate q[0]", "'frobnicate' is not defined"),
    ("cz q[0],q[1]", "shares no gate with the circuit"),
])
def test_the_command_reports_bad_input_on_one_line(tmp_path, rules, body, message):
    rules_path = tmp_path / "rules.eccs"
    rules.dump_postcard(rules_path)
    source = tmp_path / "in.qasm"
    source.write_text(qasm(2, body))
    result = run_eqvora("optimize", source, "--rules", rules_path)
    assert result.returncode == 2
    [line] = result.stderr.splitlines()
    assert line.startswith("eqvora: error: ") and message in line


def test_a_prover_gives_its_assumptions_cut_into_rules(rules):
    with eqvora.quiet():
        prover = eqvora.IdentityProver.build_from_eccs(rules)
    text = qasm(2, "h q[0]; h q[0]; t q[1]; cx q[0],q[1]; cx q[0],q[1]; t q[1]")
    assert gate_lines(eqvora.optimize(text, prover, time_limit=1, seed=8)) == ["s q[1]"]
