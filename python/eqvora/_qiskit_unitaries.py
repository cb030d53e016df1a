"""The unitaries of Qiskit operations, each gate defined by a body computed once.

Qiskit builds the operator of a gate defined by other gates by expanding its whole definition, so a text of
nested definitions (each calling the one before twice) costs time exponential in its depth. Here the body of
each definition is composed from the unitaries of the gates it calls, which are themselves computed once:
reading stays linear in the text.
"""

from __future__ import annotations

import importlib
from collections.abc import Callable, Hashable
from typing import Any

import numpy as np
from numpy.typing import NDArray


class NoUnitary(Exception):
    """The operation (or one in its definition) has no unitary."""


class DefinitionUnitaries:
    """Unitaries (Qiskit's qubit order) of the operations of one circuit. `key_of` says which operations share
    a definition: a program's gate name with its parameters, as a QASM text cannot define a name twice."""

    def __init__(self, key_of: Callable[[Any], Hashable]) -> None:
        qiskit = importlib.import_module("qiskit")
        self._operator = importlib.import_module("qiskit.quantum_info").Operator
        # Gates that Qiskit knows only by their body: those a QASM text or `QuantumCircuit.to_gate` defines.
        self._by_body = (qiskit.circuit.Gate, importlib.import_module("qiskit.qasm2.parse")._DefinedGate)
        self._key_of = key_of
        self._known: dict[Hashable, NDArray[np.complex128]] = {}

    def matrix(self, op: Any) -> NDArray[np.complex128]:
        if type(op) not in self._by_body or op.definition is None:
            try:
                return np.asarray(self._operator(op).data, dtype=np.complex128)
            except Exception:  # Qiskit raises its own error types for operations without a unitary
                raise NoUnitary from None
        key = self._key_of(op)
        known = self._known.get(key)
        if known is None:
            known = self._known[key] = self._compose(op.definition)
        return known

    def _compose(self, body: Any) -> NDArray[np.complex128]:
        unitary = self._operator(np.eye(2**body.num_qubits, dtype=np.complex128))
        for instruction in body.data:
            if instruction.operation.name == "barrier":
                continue
            if instruction.clbits:
                raise NoUnitary
            qargs = [body.find_bit(q).index for q in instruction.qubits]
            unitary = unitary.compose(self._operator(self.matrix(instruction.operation)), qargs=qargs)
        try:
            phase = complex(np.exp(1j * float(body.global_phase)))
        except TypeError:  # a phase that depends on an unbound parameter
            raise NoUnitary from None
        return np.asarray(unitary.data, dtype=np.complex128) * phase


def by_name(op: Any) -> Hashable:
    """One definition per gate name and parameters, as in a QASM program."""
    return (op.name, op.num_qubits, tuple(str(p) for p in op.params))


def by_object(op: Any) -> Hashable:
    """One definition per gate object, as a Qiskit circuit built in Python may reuse a name."""
    return id(op)
