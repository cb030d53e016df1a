"""Circuits to and from Qiskit and Cirq (the gate table is in the documentation of ``eqvora.interop``).

Both readers go through `_Reader`, which knows a gate by its unitary (`gate_of_matrix`) and names the
operation and its position in every error.
"""

from __future__ import annotations

import importlib
from collections.abc import Sequence
from types import ModuleType
from typing import Any

import numpy as np
from numpy.typing import NDArray

from ._gate_lookup import gate_of_matrix, phase_angle
from ._limits import MAX_QUBITS, NO_QUBIT
from ._gates import builtin_gates
from ._optional import once, require
from ._qiskit_unitaries import DefinitionUnitaries, NoUnitary, by_object
from .eqvora import Circ, Gate, IdentityCirc, Instr

__all__ = ["from_qiskit", "to_qiskit", "from_cirq", "to_cirq"]

def _qubits(instr: Instr) -> list[int]:
    return [q for q in instr.qargs if q != NO_QUBIT]


def _circuit(circ: object, what: str) -> Circ:
    if isinstance(circ, IdentityCirc):
        return circ.inner
    if isinstance(circ, Circ):
        return circ
    raise TypeError(f"{what} takes an eqvora.Circ or eqvora.IdentityCirc, not {type(circ).__name__}")


class _Reader:
    """Collects the instructions of a foreign circuit, with errors that name the operation and its position."""

    def __init__(self, source: str, define_gates: bool) -> None:
        self.source = source
        self.define_gates = define_gates
        self.instrs: list[Instr] = []

    def fail(self, position: int, description: str, qubits: Sequence[object], reason: str) -> ValueError:
        on = ", ".join(str(q) for q in qubits)
        return ValueError(f"{self.source}: operation {position} ('{description}' on qubits {on}): {reason}")

    def check_qubits(self, position: int, description: str, qubits: Sequence[int]) -> None:
        """Refuses an operation beyond the eighth qubit before its unitary is computed (it could be huge)."""
        if any(q >= MAX_QUBITS for q in qubits):
            raise self.fail(position, description, qubits, f"eqvora circuits have at most {MAX_QUBITS} qubits")

    def add(self, position: int, description: str, qubits: Sequence[int], matrix: NDArray[np.complex128]) -> None:
        gate = gate_of_matrix(matrix, self.define_gates)
        if gate is None:
            raise self.fail(position, description, qubits,
                            "no eqvora gate has this unitary (the registered gates up to global phase, "
                            "rotations at the registry's angles)")
        self.instrs.append(gate(*qubits))

    def circuit(self, nqubits: int) -> Circ:
        if nqubits > MAX_QUBITS:
            raise ValueError(f"{self.source}: the circuit has {nqubits} qubits; eqvora circuits have at most "
                             f"{MAX_QUBITS}")
        return Circ(self.instrs, list(range(nqubits)))


# ---------------------------------------------------------------------------------------------- Qiskit

def qiskit_module() -> ModuleType:
    return require("qiskit", "qiskit", "Qiskit conversion")


def _reverse_qubit_order(matrix: NDArray[np.complex128], k: int) -> NDArray[np.complex128]:
    """Qiskit's matrices put a gate's first qubit in the least significant bit; eqvora's in the most."""
    n = 2**k
    axes = list(reversed(range(k))) + list(reversed(range(k, 2 * k)))
    return np.asarray(matrix, dtype=np.complex128).reshape([2] * (2 * k)).transpose(axes).reshape(n, n)


def from_qiskit(circuit: Any, *, define_gates: bool = False) -> Circ:
    """The eqvora circuit of a Qiskit ``QuantumCircuit``: qubit k is Qiskit's qubit index k, the trailing
    permutation is the identity on all of the circuit's qubits, and the global phase is ignored. With
    ``define_gates``, a phase gate that no registered gate matches is registered (see ``eqvora.interop``)."""
    qiskit = qiskit_module()
    if not isinstance(circuit, qiskit.QuantumCircuit):
        raise TypeError(f"from_qiskit takes a qiskit.QuantumCircuit, not {type(circuit).__name__}")
    return read_qiskit(circuit, "Qiskit circuit", DefinitionUnitaries(by_object), define_gates)


def read_qiskit(circuit: Any, source: str, unitaries: DefinitionUnitaries, define_gates: bool) -> Circ:
    """`from_qiskit` for a circuit read from `source`, its gates' unitaries taken from `unitaries`."""
    reader = _Reader(source, define_gates)
    control_flow = qiskit_module().circuit.ControlFlowOp
    for position, instruction in enumerate(circuit.data):
        op = instruction.operation
        qubits = [circuit.find_bit(q).index for q in instruction.qubits]
        numbers = op.params and all(isinstance(p, (int, float)) for p in op.params)
        description = op.name + (f"({', '.join(str(p) for p in op.params)})" if numbers else "")
        if op.name == "barrier":
            continue
        if op.name == "measure":
            raise reader.fail(position, description, qubits, "measurements cannot be converted")
        if instruction.clbits or isinstance(op, control_flow):
            raise reader.fail(position, description, qubits, "classical operations cannot be converted")
        reader.check_qubits(position, description, qubits)
        try:
            matrix = unitaries.matrix(op)
        except NoUnitary:
            raise reader.fail(position, description, qubits, "the operation has no unitary") from None
        if not qubits:
            continue  # a global phase
        reader.add(position, description, qubits, _reverse_qubit_order(matrix, len(qubits)))
    return reader.circuit(circuit.num_qubits)


@once
def _qiskit_gates() -> dict[Gate, Any]:
    lib = importlib.import_module("qiskit.circuit.library")
    names = {"i": lib.IGate, "h": lib.HGate, "x": lib.XGate, "y": lib.YGate, "z": lib.ZGate,
             "s": lib.SGate, "sdg": lib.SdgGate, "t": lib.TGate, "tdg": lib.TdgGate, "cx": lib.CXGate,
             "cz": lib.CZGate, "cy": lib.CYGate, "cs": lib.CSGate, "csdg": lib.CSdgGate, "swap": lib.SwapGate}
    return {builtin_gates()[name]: cls for name, cls in names.items()}


def to_qiskit(circ: Circ | IdentityCirc) -> Any:
    """A Qiskit ``QuantumCircuit`` on ``circ.nqubits()`` qubits: the instructions, then the trailing
    permutation as ``swap`` gates. Phase gates without a Qiskit name (``t1/2``, ``rz(pi/3)``, ...) become
    ``p`` gates."""
    qiskit = qiskit_module()
    c = _circuit(circ, "to_qiskit")
    phase_gate = qiskit.circuit.library.PhaseGate
    out = qiskit.QuantumCircuit(c.nqubits())
    for position, instr in enumerate(c.instrs_with_swaps()):
        cls = _qiskit_gates().get(instr.gate)
        angle = phase_angle(instr.gate)
        if cls is not None:
            out.append(cls(), _qubits(instr))
        elif angle is not None:
            out.append(phase_gate(angle), _qubits(instr))
        else:
            raise ValueError(f"instruction {position} ({instr.gate}): Qiskit has no gate for it")
    return out


# ------------------------------------------------------------------------------------------------ Cirq

def _cirq_module() -> ModuleType:
    return require("cirq", "cirq", "Cirq conversion")


def from_cirq(circuit: Any, nqubits: int | None = None, *, define_gates: bool = False) -> Circ:
    """The eqvora circuit of a Cirq circuit on ``LineQubit``s: qubit k is ``LineQubit(k)``. Cirq does not
    record idle qubits: the trailing permutation is the identity on ``nqubits`` qubits (default: one more
    than the largest qubit used). Operations are read in ``all_operations()`` order. With ``define_gates``, a
    phase gate that no registered gate matches is registered (see ``eqvora.interop``)."""
    cirq = _cirq_module()
    if not isinstance(circuit, cirq.AbstractCircuit):
        raise TypeError(f"from_cirq takes a cirq.Circuit, not {type(circuit).__name__}")
    reader = _Reader("Cirq circuit", define_gates)
    width = 0
    for position, op in enumerate(circuit.all_operations()):
        description = str(op.gate if op.gate is not None else op)
        if not all(isinstance(q, cirq.LineQubit) and q.x >= 0 for q in op.qubits):
            raise reader.fail(position, description, op.qubits, "eqvora reads qubits LineQubit(k), k >= 0")
        qubits = [q.x for q in op.qubits]
        if cirq.is_measurement(op):
            raise reader.fail(position, description, qubits, "measurements cannot be converted")
        if isinstance(op, cirq.ClassicallyControlledOperation):
            raise reader.fail(position, description, qubits, "classical operations cannot be converted")
        reader.check_qubits(position, description, qubits)
        matrix = cirq.unitary(op, default=None)
        if matrix is None:
            raise reader.fail(position, description, qubits, "the operation has no unitary")
        if not qubits:
            continue  # a global phase
        reader.add(position, description, qubits, np.asarray(matrix, dtype=np.complex128))
        width = max(width, *(q + 1 for q in qubits))
    if nqubits is not None and nqubits < width:
        raise ValueError(f"Cirq circuit: it uses {width} qubits, more than nqubits={nqubits}")
    return reader.circuit(width if nqubits is None else nqubits)


@once
def _cirq_gates() -> dict[Gate, Any]:
    cirq = _cirq_module()
    names = {"i": cirq.I, "h": cirq.H, "x": cirq.X, "y": cirq.Y, "z": cirq.Z, "s": cirq.S, "sdg": cirq.S**-1,
             "t": cirq.T, "tdg": cirq.T**-1, "cx": cirq.CNOT, "cz": cirq.CZ, "cy": cirq.ControlledGate(cirq.Y),
             "cs": cirq.CZ**0.5, "csdg": cirq.CZ**-0.5, "swap": cirq.SWAP}
    return {builtin_gates()[name]: gate for name, gate in names.items()}


def to_cirq(circ: Circ | IdentityCirc) -> Any:
    """A Cirq circuit on ``LineQubit(0)``, ``LineQubit(1)``, ...: the instructions in order, then the trailing
    permutation as ``SWAP`` gates. Phase gates without a Cirq name become ``Z**(θ/pi)``."""
    cirq = _cirq_module()
    c = _circuit(circ, "to_cirq")
    ops = []
    for position, instr in enumerate(c.instrs_with_swaps()):
        gate = _cirq_gates().get(instr.gate)
        angle = phase_angle(instr.gate)
        if gate is None and angle is not None:
            gate = cirq.ZPowGate(exponent=angle / np.pi)
        if gate is None:
            raise ValueError(f"instruction {position} ({instr.gate}): Cirq has no gate for it")
        ops.append(gate.on(*(cirq.LineQubit(q) for q in _qubits(instr))))
    # INLINE appends to the last moment when it can, so all_operations() keeps the instruction order.
    return cirq.Circuit(ops, strategy=cirq.InsertStrategy.INLINE)
