"""Big circuits in and out of the optimizer: OpenQASM 2 text or a Qiskit ``QuantumCircuit`` read as a flat
list of operations (a registered gate by its identifier, anything else as a foreign operation kept in
place), and written back in the same kind."""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from typing import Any

import numpy as np
from numpy.typing import NDArray

from .._gate_lookup import gate_of_matrix, phase_angle
from .._qiskit_unitaries import DefinitionUnitaries, NoUnitary, by_name
from ..converters import _qiskit_gates, _reverse_qubit_order, qiskit_module
from ..eqvora import Gate, _optimize
from ..qasm import _program_and_includes
from ..qasm_guards import check_width

# Programs declaring more qubits are refused before Qiskit allocates them.
MAX_QUBITS = 1 << 16
_VERSION = re.compile(r"^\s*(?://[^\n]*\n\s*|/\*.*?\*/\s*)*OPENQASM\s+(\d+)", re.DOTALL)


@dataclass
class Foreign:
    """An operation the optimizer keeps as it is: its Qiskit operation, classical bits, and unitary (in
    eqvora's qubit order) when it has one."""

    operation: Any
    clbits: list[Any]
    unitary: NDArray[np.complex128] | None


@dataclass
class FlatCircuit:
    """A circuit as the native search takes it, with what is needed to write it back."""

    template: Any  # the Qiskit circuit read, whose registers and global phase the result keeps
    ops: list[int] = field(default_factory=list)
    qubits: list[list[int]] = field(default_factory=list)
    foreign: list[Foreign] = field(default_factory=list)

    @property
    def nqubits(self) -> int:
        return int(self.template.num_qubits)

    def gates(self) -> set[Gate]:
        """The registered gates the circuit uses."""
        return {_optimize.gate_of_id(op) for op in set(self.ops) if op < _optimize.FOREIGN_OP_BASE}


def parse_qasm(text: str) -> Any:
    """The Qiskit circuit of an OpenQASM 2 program (standard includes only)."""
    qiskit = qiskit_module()
    version = _VERSION.match(text)
    if version is not None and version.group(1) != "2":
        raise ValueError(f"the optimizer reads OpenQASM 2 programs, not version {version.group(1)}")
    check_width(_program_and_includes(text, None), MAX_QUBITS, "the optimizer")
    try:
        return qiskit.qasm2.loads(text, custom_instructions=qiskit.qasm2.LEGACY_CUSTOM_INSTRUCTIONS)
    except qiskit.qasm2.QASM2ParseError as error:
        raise ValueError(f"malformed OpenQASM program: {error}") from None


def read(circuit: Any, define_gates: bool) -> FlatCircuit:
    """The flat circuit of a Qiskit circuit. A gate is known by its unitary among the registered gates (as the
    converters know it); each distinct operation is looked up once, so reading is linear in the circuit."""
    qiskit = qiskit_module()
    if circuit.num_qubits == 0:
        raise ValueError("the circuit has no qubits")
    flat = FlatCircuit(circuit)
    unitaries = DefinitionUnitaries(by_name)
    known: dict[Any, int] = {}
    control_flow = qiskit.circuit.ControlFlowOp
    for instruction in circuit.data:
        op = instruction.operation
        qubits = [circuit.find_bit(q).index for q in instruction.qubits]
        if not qubits:
            continue  # a global phase
        classical = bool(instruction.clbits) or isinstance(op, control_flow) or op.name in ("measure", "reset")
        key = None if classical or op.name == "barrier" else (by_name(op), type(op), id(op) if type(op) is qiskit.circuit.Gate else 0)
        if key is None or key not in known:
            unitary = None if key is None else _unitary(unitaries, op, len(qubits))
            gate = None if unitary is None else gate_of_matrix(unitary, define_gates)
            if gate is not None and gate.nqargs == len(qubits) and len(qubits) <= 2:
                code = _optimize.gate_id(gate)
            else:
                code = _optimize.FOREIGN_OP_BASE + len(flat.foreign)
                flat.foreign.append(Foreign(op, [], unitary))
                key = None  # each foreign operation keeps its own classical bits
            if key is not None:
                known[key] = code
        else:
            code = known[key]
        if code >= _optimize.FOREIGN_OP_BASE:
            flat.foreign[code - _optimize.FOREIGN_OP_BASE].clbits = list(instruction.clbits)
        flat.ops.append(code)
        flat.qubits.append(qubits)
    return flat


def _unitary(unitaries: DefinitionUnitaries, op: Any, width: int) -> NDArray[np.complex128] | None:
    try:
        return _reverse_qubit_order(unitaries.matrix(op), width)
    except NoUnitary:
        return None


def write(flat: FlatCircuit, ops: list[int], qubits: list[list[int]]) -> Any:
    """A Qiskit circuit with the template's registers and global phase holding the given operations."""
    qiskit = qiskit_module()
    template = flat.template
    out = qiskit.QuantumCircuit(*template.qregs, *template.cregs, global_phase=template.global_phase)
    for bit in template.qubits:
        if out.find_bit(bit) is None:
            out.add_bits([bit])
    classes = _qiskit_gates()
    phase_gate = qiskit.circuit.library.PhaseGate
    made: dict[int, Any] = {}
    for op, on in zip(ops, qubits):
        targets = [template.qubits[q] for q in on]
        if op >= _optimize.FOREIGN_OP_BASE:
            foreign = flat.foreign[op - _optimize.FOREIGN_OP_BASE]
            out.append(foreign.operation, targets, foreign.clbits)
            continue
        if op not in made:
            gate = _optimize.gate_of_id(op)
            angle = phase_angle(gate)
            cls = classes.get(gate)
            if cls is not None:
                made[op] = cls()
            elif angle is not None:
                made[op] = phase_gate(angle)
            else:
                matrix = _reverse_qubit_order(gate.matrix, gate.nqargs)
                made[op] = qiskit.circuit.library.UnitaryGate(matrix, label=gate.name)
        out.append(made[op], targets)
    return out


def dumps(circuit: Any) -> str:
    text: str = qiskit_module().qasm2.dumps(circuit)
    return text
