"""Converters to and from Qiskit, Cirq and OpenQASM, checked against the other library's own unitary."""

import math
import re
import subprocess
import sys

import numpy as np
import pytest

import eqvora
from conftest import g, python_env
from eqvora import interop
from unitary import circuit_unitary

qiskit = pytest.importorskip("qiskit")
cirq = pytest.importorskip("cirq")
from qiskit.quantum_info import Operator  # noqa: E402


def circ(text, perm=None):
    """A circuit from eqvora's instruction texts, like "h(0) cx(0, 1)"."""
    from eqvora.circuit_text import parse_circuit

    c = parse_circuit(text)
    return c if perm is None else eqvora.Circ([c[k] for k in range(len(c))], perm)


# Every built-in gate at least once, rotations at the registry's angles, a trailing permutation, idle qubits
# and the empty circuit.
CIRCUITS = {
    "empty": eqvora.Circ([]),
    "empty on two qubits": eqvora.Circ([], [0, 1]),
    "one-qubit gates": circ("i(0) h(0) x(1) y(0) z(1) s(0) sdg(1) t(0) tdg(1) t1/2(0) tdg1/2(1)"),
    "rotations": circ("rz(pi/3)(0) rz(-pi/3)(1) rz(pi/5)(0) rz(-pi/5)(1) rz(pi/16)(0) rz(-pi/16)(1) h(0) h(1)"),
    "two-qubit gates": circ("h(0) h(1) h(2) cx(0, 1) cz(1, 2) cy(2, 0) cs(0, 2) csdg(1, 0) swap(0, 1) t(1)"),
    "trailing permutation": circ("h(0) cx(0, 1) t(2) cx(2, 1)", [2, 0, 1]),
    "idle qubits": circ("h(1) cx(1, 3)", [0, 1, 2, 3, 4]),
}


def unitary(c):
    return circuit_unitary(c.instrs_with_swaps(), c.nqubits())


def same_up_to_phase(a, b):
    return a.shape == b.shape and abs(abs(np.vdot(a, b)) - a.shape[0]) < 1e-9


@pytest.mark.parametrize("c", CIRCUITS.values(), ids=CIRCUITS.keys())
def test_qiskit_round_trip_is_exact(c):
    qc = interop.to_qiskit(c)
    assert qc.num_qubits == c.nqubits()
    assert Operator(qc).equiv(Operator(unitary(c)))
    assert interop.from_qiskit(qc).remove_swaps() == c.remove_swaps()
    if "swap" not in str(c):
        assert interop.from_qiskit(qc).remove_swaps() == c


@pytest.mark.parametrize("c", CIRCUITS.values(), ids=CIRCUITS.keys())
def test_cirq_round_trip_is_exact(c):
    qubits = cirq.LineQubit.range(c.nqubits())
    out = interop.to_cirq(c)
    # Cirq puts the first qubit of the order in the most significant bit; eqvora puts qubit 0 in the least.
    assert cirq.allclose_up_to_global_phase(out.unitary(qubit_order=qubits[::-1]), unitary(c))
    assert interop.from_cirq(out, nqubits=c.nqubits()).remove_swaps() == c.remove_swaps()


@pytest.mark.parametrize("version", [2, 3])
@pytest.mark.parametrize("c", CIRCUITS.values(), ids=CIRCUITS.keys())
def test_qasm_round_trip_is_exact(c, version):
    text = interop.to_qasm(c, version)
    assert text.startswith(f"OPENQASM {version}")
    assert interop.from_qasm(text).remove_swaps() == c.remove_swaps()


def test_identity_circuits_convert_as_their_inner_circuit():
    identity = circ("h(0) h(0)").rotate_representative()
    assert interop.from_qiskit(interop.to_qiskit(identity)) == identity.inner
    assert interop.from_cirq(interop.to_cirq(identity)) == identity.inner


def test_qiskit_spellings_of_the_registry_gates():
    qc = qiskit.QuantumCircuit(2, global_phase=0.7)
    qc.rz(math.pi / 4, 0)
    qc.p(-math.pi / 2, 1)
    qc.append(qiskit.circuit.library.U1Gate(math.pi / 8), [0])
    qc.rz(-math.pi / 3, 1)
    qc.cp(math.pi / 2, 0, 1)
    qc.cp(math.pi, 1, 0)
    qc.barrier()
    qc.append(qiskit.circuit.library.GlobalPhaseGate(0.3), [])
    qc.cx(1, 0)
    assert interop.from_qiskit(qc) == circ("t(0) sdg(1) t1/2(0) rz(-pi/3)(1) cs(0, 1) cz(1, 0) cx(1, 0)")


def test_cirq_spellings_of_the_registry_gates():
    q0, q1 = cirq.LineQubit.range(2)
    ops = [cirq.Z(q0) ** 0.25, cirq.CZ(q0, q1) ** 0.5, cirq.ControlledGate(cirq.Y).on(q1, q0),
           cirq.rz(math.pi / 5).on(q1), cirq.S(q0) ** -1, cirq.global_phase_operation(1j), cirq.CZ(q1, q0) ** -0.5]
    read = interop.from_cirq(cirq.Circuit(ops))
    assert read == circ("t(0) cs(0, 1) cy(1, 0) rz(pi/5)(1) sdg(0) csdg(1, 0)")


def test_qasm2_reads_legacy_gates_and_gate_definitions():
    text = """OPENQASM 2.0;
include "qelib1.inc";
// a phase and a gate of its own, defined the way Qiskit's exporter writes cs
gate cs q0,q1 { p(pi/4) q0; cx q0,q1; p(-pi/4) q1; cx q0,q1; p(pi/4) q1; }
qreg q[3];
u1(pi/4) q[0];
rz(pi/2) q[1];
cs q[0],q[2];
swap q[1],q[2];
"""
    assert interop.from_qasm(text) == circ("t(0) s(1) cs(0, 2) swap(1, 2)")


def test_qasm3_is_read_by_qiskits_importer():
    text = 'OPENQASM 3.0;\ninclude "stdgates.inc";\nqubit[2] q;\nh q[0];\ncx q[0], q[1];\np(pi/3) q[1];\n'
    assert interop.from_qasm(text) == circ("h(0) cx(0, 1) rz(pi/3)(1)")


def qiskit_circuit(build, nqubits=2, nclbits=1):
    qc = qiskit.QuantumCircuit(nqubits, nclbits)
    qc.h(0)
    build(qc)
    return qc


def conditional_x(qc):
    with qc.if_test((qc.clbits[0], 1)):
        qc.x(0)


@pytest.mark.parametrize("qc, message", [
    (qiskit_circuit(lambda qc: qc.rx(0.3, 1)), r"operation 1 \('rx\(0.3\)' on qubits 1\): no eqvora gate"),
    (qiskit_circuit(lambda qc: qc.rz(0.3, 1)), r"operation 1 \('rz\(0.3\)' on qubits 1\): no eqvora gate"),
    (qiskit_circuit(lambda qc: qc.rz(math.pi / 3 + 1e-6, 1)), r"operation 1 .*no eqvora gate"),
    (qiskit_circuit(lambda qc: qc.ccx(0, 1, 2), 3), r"operation 1 \('ccx' on qubits 0, 1, 2\)"),
    (qiskit_circuit(lambda qc: qc.measure(0, 0)), r"operation 1 \('measure' on qubits 0\): measurements"),
    (qiskit_circuit(lambda qc: qc.reset(1)), r"operation 1 \('reset' on qubits 1\): the operation has no unitary"),
    (qiskit_circuit(conditional_x), r"operation 1 \('if_else.*classical operations"),
    (qiskit_circuit(lambda qc: qc.x(8), 9), r"operation 1 \('x' on qubits 8\): eqvora circuits have at most 8"),
    (qiskit.QuantumCircuit(9), r"the circuit has 9 qubits"),
])
def test_qiskit_content_without_counterpart_is_refused(qc, message):
    with pytest.raises(ValueError, match=message):
        interop.from_qiskit(qc)


@pytest.mark.parametrize("op, message", [
    (cirq.rx(0.3).on(cirq.LineQubit(0)), r"operation 0 \('Rx\(0.0954\d*π\)' on qubits 0\): no eqvora gate"),
    (cirq.measure(cirq.LineQubit(1)), r"operation 0 .*measurements"),
    (cirq.X(cirq.LineQubit(0)).with_classical_controls("m"), r"operation 0 .*classical operations"),
    (cirq.H(cirq.GridQubit(0, 1)), r"operation 0 .*LineQubit\(k\)"),
    (cirq.CCX(*cirq.LineQubit.range(3)), r"operation 0 .*no eqvora gate"),
    (cirq.H(cirq.LineQubit(8)), r"operation 0 .*at most 8 qubits"),
])
def test_cirq_content_without_counterpart_is_refused(op, message):
    with pytest.raises(ValueError, match=message):
        interop.from_cirq(cirq.Circuit([op]))


def test_converter_errors():
    user = eqvora.Gate("sqrt_x", [], np.array([[1 + 1j, 1 - 1j], [1 - 1j, 1 + 1j]]) / 2)
    with pytest.raises(ValueError, match=r"instruction 1 \(sqrt_x\): Qiskit has no gate"):
        interop.to_qiskit(eqvora.Circ([g("h")(0), user(0)]))
    with pytest.raises(ValueError, match=r"instruction 0 \(sqrt_x\): Cirq has no gate"):
        interop.to_cirq(eqvora.Circ([user(0)]))
    for program in ("OPENQASM 2.0;\nqreg q[1];\nh q[0]\n", "OPENQASM 3.0;\nqubit[1] q;\nh q[0]\n",
                    'OPENQASM 3.0;\ninclude "stdgates.inc";\nqubit[1] q;\nfoo q[0];\n'):
        with pytest.raises(ValueError, match="malformed OpenQASM program"):
            interop.from_qasm(program)
    with pytest.raises(ValueError, match="version must be 2 or 3"):
        interop.to_qasm(eqvora.Circ([]), version=4)
    with pytest.raises(ValueError, match="uses 2 qubits, more than nqubits=1"):
        interop.from_cirq(cirq.Circuit([cirq.H(cirq.LineQubit(1))]), nqubits=1)


@pytest.mark.parametrize("call", [
    lambda: interop.from_qiskit(circ("h(0)")),
    lambda: interop.from_cirq(qiskit.QuantumCircuit(1)),
    lambda: interop.from_qasm(b"OPENQASM 2.0;"),
    lambda: interop.to_qiskit("h(0)"),
    lambda: interop.to_cirq([g("h")(0)]),
    lambda: interop.to_qasm(None),
])
def test_wrong_input_types_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("module, extra, call", [
    ("qiskit", "qiskit", lambda: interop.to_qiskit(eqvora.Circ([]))),
    ("qiskit", "qiskit", lambda: interop.from_qasm("OPENQASM 2.0;")),
    ("cirq", "cirq", lambda: interop.from_cirq(None)),
])
def test_a_missing_extra_is_named(monkeypatch, module, extra, call):
    monkeypatch.setitem(sys.modules, module, None)
    with pytest.raises(ImportError, match=rf"pip install 'eqvora\[{extra}\]'"):
        call()


def nested_definitions(version, depth):
    """`depth` gate definitions, each calling the one before twice: 2**depth operations when expanded."""
    header = ('OPENQASM 2.0;\ninclude "qelib1.inc";\nqreg q[1];\n' if version == 2
              else 'OPENQASM 3.0;\ninclude "stdgates.inc";\nqubit[1] q;\n')
    gates = "gate g0 a { h a; }\n" + "".join(f"gate g{k} a {{ g{k - 1} a; g{k - 1} a; }}\n" for k in range(1, depth + 1))
    return header + gates + f"g{depth} q[0];\ng0 q[0];\n"


@pytest.mark.parametrize("program, message", [
    ('OPENQASM 2.0;\ninclude "/etc/passwd";\nqreg q[1];', r"includes '/etc/passwd': eqvora reads only the standard"),
    ('OPENQASM 2.0;\n/* a comment */ include "../x.inc";\nqreg q[1];', r"includes '../x.inc'"),
    ("OPENQASM 3.0;\ninclude '/etc/passwd';\nqubit[1] q;", r"includes '/etc/passwd'"),
    ("OPENQASM 2.0;\ninclude qelib1;\nqreg q[1];", "include names its file in quotes"),
    ("OPENQASM 3.0;\nqubit[100000000] q;", r"^the circuit has 100000000 qubits; eqvora reads at most 8$"),
    ("OPENQASM 2.0;\nqreg a[5];\nqreg b[100000000000000000000000];", "^the circuit has more than 999999999 qubits"),
    ("OPENQASM 3.0;\nqubit[4] a;\nqubit[4] b;\nqubit c;", "^the circuit has 9 qubits"),
    ('OPENQASM 3.0;\ninclude "stdgates.inc";\nh $100000000;', "^the circuit has 100000001 qubits"),
    ("OPENQASM 3.0;\nconst int n = 1000;\nqubit[n] q;", "declares 'n' qubits: eqvora reads qubit declarations whose"),
    (nested_definitions(3, 13), "gate g13 expands to 8192 operations; eqvora reads definitions of at most 4096"),
])
def test_hostile_qasm_is_refused_before_parsing(program, message):
    with pytest.raises(ValueError, match=message):
        interop.from_qasm(program)


def test_qasm_include_path_reads_only_inside_its_folders(tmp_path):
    inside, outside = tmp_path / "inc", tmp_path / "secret"
    inside.mkdir()
    outside.mkdir()
    (inside / "mine.inc").write_text('include "other.inc";\ngate hh a { h a; h a; }\n')
    (inside / "other.inc").write_text("// nothing\n")
    (outside / "secret.inc").write_text("gate leak a { x a; }\n")
    (inside / "escape.inc").symlink_to(outside / "secret.inc")
    program = 'OPENQASM 2.0;\ninclude "qelib1.inc";\ninclude "mine.inc";\nqreg q[1];\nhh q[0];\nh q[0];\n'
    assert interop.from_qasm(program, include_path=[inside]) == circ("i(0) h(0)")
    with pytest.raises(ValueError, match="includes 'mine.inc': eqvora reads only the standard"):
        interop.from_qasm(program)
    for name in ("escape.inc", "../secret/secret.inc", str(outside / "secret.inc"), "missing.inc"):
        with pytest.raises(ValueError, match=f"includes '{re.escape(name)}', which is no file inside"):
            interop.from_qasm(f'OPENQASM 2.0;\ninclude "{name}";\nqreg q[1];\n', include_path=[inside])


@pytest.mark.parametrize("version", [2, 3])
def test_nested_gate_definitions_read_in_linear_time(version):
    # h applied 2**depth times is the identity; each definition's unitary is computed once.
    depth = 24 if version == 2 else 12
    assert interop.from_qasm(nested_definitions(version, depth)) == circ("i(0) h(0)")


def test_readers_know_user_defined_gates_by_their_unitary():
    angle = 5 * math.pi / 11
    text = f'OPENQASM 2.0;\ninclude "qelib1.inc";\nqreg q[1];\np({angle!r}) q[0];\n'
    with pytest.raises(ValueError, match="no eqvora gate has this unitary"):
        interop.from_qasm(text)
    mine = eqvora.Gate("mine", [], np.diag([np.exp(-0.5j * angle), np.exp(0.5j * angle)]))  # rz up to phase
    assert interop.from_qasm(text) == eqvora.Circ([mine(0)])


def phase_circuit(reader, angle):
    """A one-qubit circuit of the phase gate of `angle`, read by `reader`."""
    if reader == "cirq":
        return interop.from_cirq(cirq.Circuit([cirq.ZPowGate(exponent=angle / math.pi).on(cirq.LineQubit(0))]),
                                 define_gates=True)
    qc = qiskit.QuantumCircuit(1)
    qc.p(angle, 0)
    if reader == "qiskit":
        return interop.from_qiskit(qc, define_gates=True)
    return interop.from_qasm(qiskit.qasm2.dumps(qc), define_gates=True)


@pytest.mark.parametrize("reader, angle, name, adjoint", [
    ("qiskit", 3 * math.pi / 8, "rz(3*pi/8)", "rz(-3*pi/8)"),
    ("cirq", -math.pi / 7, "rz(-pi/7)", "rz(pi/7)"),
    ("qasm", 17 * math.pi / 64, "rz(17*pi/64)", "rz(-17*pi/64)"),
    ("qiskit", 1.0, "rz(1.0)", "rz(-1.0)"),
])
def test_define_gates_registers_a_missing_phase_gate_with_its_adjoint(reader, angle, name, adjoint):
    gate = phase_circuit(reader, angle)[0].gate
    assert (str(gate), str(gate.adjoint())) == (name, adjoint)
    assert eqvora.Gate.from_name(adjoint).adjoint() == gate
    assert np.allclose(gate.matrix, np.diag([1, np.exp(1j * angle)]))


@pytest.mark.parametrize("angle, text", [
    (3 * math.pi / 8, "3*pi/8"), (-math.pi / 7, "-pi/7"), (math.pi, "pi"), (-2 * math.pi / 64, "-pi/32"),
    (math.pi / 64 + 2e-12, str(math.pi / 64 + 2e-12)), (0.1, "0.1"), (math.pi / 65, str(math.pi / 65)),
])
def test_defined_angles_are_fractions_of_pi_or_the_shortest_decimal(angle, text):
    from eqvora._gate_lookup import angle_text

    assert angle_text(angle) == text


def test_define_gates_still_refuses_gates_other_than_phase_gates():
    qc = qiskit.QuantumCircuit(1)
    qc.rx(0.7, 0)
    with pytest.raises(ValueError, match=r"operation 0 \('rx\(0.7\)' on qubits 0\): no eqvora gate has this"):
        interop.from_qiskit(qc, define_gates=True)


def test_import_eqvora_loads_numpy_and_the_converters_on_first_use():
    probe = ("import sys, eqvora\n"
             "heavy = ['numpy', 'eqvora.converters', 'eqvora.qasm', 'eqvora._gate_lookup']\n"
             "eqvora.ECCs.from_circuits([[eqvora.Circ([]), eqvora.Circ([])]])\n"
             "print([name for name in heavy if name in sys.modules])\n"
             "from eqvora import interop\n"
             "print([name for name in heavy if name in sys.modules])\n")
    result = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, env=python_env())
    before, after = result.stdout.splitlines()[:2]
    assert before == "[]", result.stderr
    assert after == "['numpy', 'eqvora.converters', 'eqvora.qasm', 'eqvora._gate_lookup']"
