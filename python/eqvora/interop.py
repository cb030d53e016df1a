"""Conversions between eqvora and the formats of the field: Qiskit, Cirq, OpenQASM and Quartz JSON.

Qubit k of eqvora is qubit k of the other library: Qiskit's qubit index, Cirq's ``LineQubit(k)``.

Readers (``from_qiskit``, ``from_cirq``, ``from_qasm``) recognise a gate by its unitary, up to global
phase and within the gate registry's tolerance (2^-24 per matrix entry), so every spelling of a gate
works: Qiskit's ``rz``, ``p`` and ``u1`` and Cirq's ``Z**e`` at the registry's angles, ``cp`` and
``CZ**e`` for ``cz``, ``cs`` and ``csdg``, ``ControlledGate(Y)`` for ``cy``, and gates that a QASM file
defines itself (as Qiskit's QASM export writes ``cs``). The gates read are the built-in ones:

=============  =====================================  ===================================
eqvora         Qiskit                                 Cirq
=============  =====================================  ===================================
``i``          ``id``                                 ``I``
``h``          ``h``                                  ``H``
``x y z``      ``x y z``                              ``X Y Z``
``s sdg``      ``s sdg`` (``p(±pi/2)``)               ``S``, ``S**-1`` (``Z**±0.5``)
``t tdg``      ``t tdg`` (``p(±pi/4)``)               ``T``, ``T**-1`` (``Z**±0.25``)
``t1/2``       ``p(pi/8)``                            ``Z**0.125``
``tdg1/2``     ``p(-pi/8)``                           ``Z**-0.125``
``rz(a)``      ``p(a)`` for a = ±pi/3, ±pi/5, ±pi/16  ``Z**(a/pi)``
``cx``         ``cx``                                 ``CNOT``
``cz``         ``cz``                                 ``CZ``
``cy``         ``cy``                                 ``ControlledGate(Y)``
``cs csdg``    ``cs csdg``                            ``CZ**0.5``, ``CZ**-0.5``
``swap``       ``swap``                               ``SWAP``
=============  =====================================  ===================================

Writers emit the gates of the middle and right columns (eqvora's ``rz`` is the phase gate
diag(1, e^(ia)), Qiskit's ``p``). A circuit's trailing permutation becomes explicit ``swap`` gates at the
end (the swaps of ``Circ.instrs_with_swaps``); readers keep every ``swap`` gate as a ``swap``
instruction, so ``from_qiskit(to_qiskit(c)).remove_swaps() == c.remove_swaps()``, and ``== c`` for a
circuit without swap gates of its own. Anything else raises ``ValueError`` naming the operation and its
position: a gate with no eqvora counterpart, an angle outside the registry, a measurement, a classical
operation, a qubit beyond the eighth. Only barriers, which do nothing, are skipped.

Qiskit and Cirq are optional: ``pip install 'eqvora[qiskit]'`` or ``'eqvora[cirq]'``.

Quartz JSON: ``from_quartz`` reads the ECC-set files of the Quartz optimizer (those of its generator and
eqvora's own ``ECCs.dump_quartz``); ``dump_quartz_swap_free`` writes a collection for a Quartz whose gate
set lacks ``swap``.
"""

from __future__ import annotations

import importlib
import json
import os
import re
from collections.abc import Callable, Iterable, Sequence
from functools import cache
from types import ModuleType
from typing import Any, TypeVar

import numpy as np
from numpy.typing import NDArray

from ._gates import builtin_gates
from .eqvora import ECCs, Circ, Gate, IdentityCirc, Instr, StateVec

__all__ = [
    "from_qiskit", "to_qiskit", "from_cirq", "to_cirq", "from_qasm", "to_qasm",
    "from_quartz", "from_circuits", "swap_free", "dump_quartz_swap_free",
]

MAX_QUBITS = 8
NO_QUBIT = 0xFF
# The registry's tolerance: gates whose matrices agree to 2^-24 per entry are one gate.
TOLERANCE = 2.0**-24

T = TypeVar("T")


def _once(build: Callable[[], T]) -> Callable[[], T]:
    """`build`, run on the first call only: the gate tables are built when first needed, not at import."""
    return cache(build)


def _require(module: str, extra: str, what: str) -> ModuleType:
    try:
        return importlib.import_module(module)
    except ImportError as error:
        raise ImportError(f"{what} needs the optional dependency '{extra}': pip install 'eqvora[{extra}]'") \
            from error


def _builtin(name: str) -> Gate:
    return builtin_gates()[name]


@_once
def _builtin_gates() -> tuple[tuple[Gate, NDArray[np.complex128]], ...]:
    return tuple((gate, gate.matrix) for gate in builtin_gates().values())


def _gate_of_matrix(matrix: NDArray[np.complex128]) -> Gate | None:
    """The built-in gate whose matrix equals `matrix` (first argument most significant) up to global phase."""
    for gate, candidate in _builtin_gates():
        if candidate.shape != matrix.shape:
            continue
        overlap = np.vdot(candidate, matrix)
        if abs(overlap) < 0.5:
            continue
        phase = overlap / abs(overlap)
        if np.max(np.abs(candidate * phase - matrix)) <= TOLERANCE:
            return gate
    return None


def _phase_angle(gate: Gate) -> float | None:
    """θ when the gate is the one-qubit phase gate diag(1, e^(iθ)), otherwise None."""
    m = gate.matrix
    if m.shape != (2, 2) or m[0, 1] != 0 or m[1, 0] != 0 or m[0, 0] != 1:
        return None
    return float(np.angle(m[1, 1]))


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

    def __init__(self, source: str) -> None:
        self.source = source
        self.instrs: list[Instr] = []

    def fail(self, position: int, description: str, qubits: Sequence[object], reason: str) -> ValueError:
        on = ", ".join(str(q) for q in qubits)
        return ValueError(f"{self.source}: operation {position} ('{description}' on qubits {on}): {reason}")

    def add(self, position: int, description: str, qubits: Sequence[int], matrix: NDArray[np.complex128]) -> None:
        if any(q >= MAX_QUBITS for q in qubits):
            raise self.fail(position, description, qubits, f"eqvora circuits have at most {MAX_QUBITS} qubits")
        gate = _gate_of_matrix(matrix)
        if gate is None:
            raise self.fail(position, description, qubits,
                            "no eqvora gate has this unitary (the built-in gates up to global phase, "
                            "rotations at the registry's angles)")
        self.instrs.append(gate(*qubits))

    def circuit(self, nqubits: int) -> Circ:
        if nqubits > MAX_QUBITS:
            raise ValueError(f"{self.source}: the circuit has {nqubits} qubits; eqvora circuits have at most "
                             f"{MAX_QUBITS}")
        return Circ(self.instrs, list(range(nqubits)))


# ---------------------------------------------------------------------------------------------- Qiskit

def _qiskit_module() -> ModuleType:
    return _require("qiskit", "qiskit", "Qiskit conversion")


def _reverse_qubit_order(matrix: NDArray[np.complex128], k: int) -> NDArray[np.complex128]:
    """Qiskit's matrices put a gate's first qubit in the least significant bit; eqvora's in the most."""
    n = 2**k
    axes = list(reversed(range(k))) + list(reversed(range(k, 2 * k)))
    return np.asarray(matrix, dtype=np.complex128).reshape([2] * (2 * k)).transpose(axes).reshape(n, n)


def from_qiskit(circuit: Any) -> Circ:
    """The eqvora circuit of a Qiskit ``QuantumCircuit``: qubit k is Qiskit's qubit index k, the trailing
    permutation is the identity on all of the circuit's qubits, and the global phase is ignored."""
    qiskit = _qiskit_module()
    if not isinstance(circuit, qiskit.QuantumCircuit):
        raise TypeError(f"from_qiskit takes a qiskit.QuantumCircuit, not {type(circuit).__name__}")
    control_flow = qiskit.circuit.ControlFlowOp
    operator = importlib.import_module("qiskit.quantum_info").Operator

    reader = _Reader("Qiskit circuit")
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
        try:
            matrix = operator(op).data
        except Exception:  # Qiskit raises its own error types for operations without a unitary
            raise reader.fail(position, description, qubits, "the operation has no unitary") from None
        if not qubits:
            continue  # a global phase
        reader.add(position, description, qubits, _reverse_qubit_order(matrix, len(qubits)))
    return reader.circuit(circuit.num_qubits)


@_once
def _qiskit_gates() -> dict[Gate, Any]:
    lib = importlib.import_module("qiskit.circuit.library")
    names = {"i": lib.IGate, "h": lib.HGate, "x": lib.XGate, "y": lib.YGate, "z": lib.ZGate,
             "s": lib.SGate, "sdg": lib.SdgGate, "t": lib.TGate, "tdg": lib.TdgGate, "cx": lib.CXGate,
             "cz": lib.CZGate, "cy": lib.CYGate, "cs": lib.CSGate, "csdg": lib.CSdgGate, "swap": lib.SwapGate}
    return {_builtin(name): cls for name, cls in names.items()}


def to_qiskit(circ: Circ | IdentityCirc) -> Any:
    """A Qiskit ``QuantumCircuit`` on ``circ.nqubits()`` qubits: the instructions, then the trailing
    permutation as ``swap`` gates. Phase gates without a Qiskit name (``t1/2``, ``rz(pi/3)``, ...) become
    ``p`` gates."""
    qiskit = _qiskit_module()
    c = _circuit(circ, "to_qiskit")
    phase_gate = qiskit.circuit.library.PhaseGate
    out = qiskit.QuantumCircuit(c.nqubits())
    for position, instr in enumerate(c.instrs_with_swaps()):
        cls = _qiskit_gates().get(instr.gate)
        angle = _phase_angle(instr.gate)
        if cls is not None:
            out.append(cls(), _qubits(instr))
        elif angle is not None:
            out.append(phase_gate(angle), _qubits(instr))
        else:
            raise ValueError(f"instruction {position} ({instr.gate}): Qiskit has no gate for it")
    return out


# ------------------------------------------------------------------------------------------------ Cirq

def _cirq_module() -> ModuleType:
    return _require("cirq", "cirq", "Cirq conversion")


def from_cirq(circuit: Any, nqubits: int | None = None) -> Circ:
    """The eqvora circuit of a Cirq circuit on ``LineQubit``s: qubit k is ``LineQubit(k)``. Cirq does not
    record idle qubits: the trailing permutation is the identity on ``nqubits`` qubits (default: one more
    than the largest qubit used). Operations are read in ``all_operations()`` order."""
    cirq = _cirq_module()
    if not isinstance(circuit, cirq.AbstractCircuit):
        raise TypeError(f"from_cirq takes a cirq.Circuit, not {type(circuit).__name__}")
    reader = _Reader("Cirq circuit")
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


@_once
def _cirq_gates() -> dict[Gate, Any]:
    cirq = _cirq_module()
    names = {"i": cirq.I, "h": cirq.H, "x": cirq.X, "y": cirq.Y, "z": cirq.Z, "s": cirq.S, "sdg": cirq.S**-1,
             "t": cirq.T, "tdg": cirq.T**-1, "cx": cirq.CNOT, "cz": cirq.CZ, "cy": cirq.ControlledGate(cirq.Y),
             "cs": cirq.CZ**0.5, "csdg": cirq.CZ**-0.5, "swap": cirq.SWAP}
    return {_builtin(name): gate for name, gate in names.items()}


def to_cirq(circ: Circ | IdentityCirc) -> Any:
    """A Cirq circuit on ``LineQubit(0)``, ``LineQubit(1)``, ...: the instructions in order, then the trailing
    permutation as ``SWAP`` gates. Phase gates without a Cirq name become ``Z**(θ/pi)``."""
    cirq = _cirq_module()
    c = _circuit(circ, "to_cirq")
    ops = []
    for position, instr in enumerate(c.instrs_with_swaps()):
        gate = _cirq_gates().get(instr.gate)
        angle = _phase_angle(instr.gate)
        if gate is None and angle is not None:
            gate = cirq.ZPowGate(exponent=angle / np.pi)
        if gate is None:
            raise ValueError(f"instruction {position} ({instr.gate}): Cirq has no gate for it")
        ops.append(gate.on(*(cirq.LineQubit(q) for q in _qubits(instr))))
    # INLINE appends to the last moment when it can, so all_operations() keeps the instruction order.
    return cirq.Circuit(ops, strategy=cirq.InsertStrategy.INLINE)


# -------------------------------------------------------------------------------------------- OpenQASM

_VERSION = re.compile(r"^\s*(?://[^\n]*\n\s*|/\*.*?\*/\s*)*OPENQASM\s+(\d+)", re.DOTALL)


def from_qasm(text: str) -> Circ:
    """The eqvora circuit of an OpenQASM 2.0 program (read by Qiskit's ``qasm2`` loader, with the legacy
    gates of ``qelib1.inc``) or OpenQASM 3 program (Qiskit's ``qasm3`` loader), through ``from_qiskit``."""
    if not isinstance(text, str):
        raise TypeError(f"from_qasm takes the program text as a str, not {type(text).__name__}")
    qiskit = _qiskit_module()
    version = _VERSION.match(text)
    errors: tuple[type[Exception], ...]
    if version is not None and version.group(1) == "3":
        _require("qiskit_qasm3_import", "qiskit", "Reading OpenQASM 3")
        load = qiskit.qasm3.loads
        errors = (qiskit.qasm3.QASM3ImporterError, importlib.import_module("openqasm3.parser").QASM3ParsingError)
    else:
        def load(program: str) -> Any:
            return qiskit.qasm2.loads(program, custom_instructions=qiskit.qasm2.LEGACY_CUSTOM_INSTRUCTIONS)

        errors = (qiskit.qasm2.QASM2ParseError,)
    try:
        circuit = load(text)
    except errors as error:
        raise ValueError(f"malformed OpenQASM program: {error}") from None
    return from_qiskit(circuit)


def to_qasm(circ: Circ | IdentityCirc, version: int = 2) -> str:
    """The circuit as an OpenQASM 2.0 (``version=2``) or OpenQASM 3 (``version=3``) program, written by
    Qiskit's exporters from ``to_qiskit(circ)``."""
    if version not in (2, 3):
        raise ValueError(f"OpenQASM version must be 2 or 3, not {version!r}")
    qiskit = _qiskit_module()
    circuit = to_qiskit(circ)
    text: str = qiskit.qasm2.dumps(circuit) if version == 2 else qiskit.qasm3.dumps(circuit)
    return text


# ------------------------------------------------------------------------------------ Collections, Quartz

def _same_unitary(first: Circ, other: Circ) -> bool:
    """Whether `other` implements `first` up to global phase, trailing permutations included, on two random
    states: the identity check of the prover (`first⁻¹ + other` is the identity)."""
    difference = first.inverse() + other
    n = difference.nqubits()
    instrs = difference.instrs_with_swaps()
    for _ in range(2):
        start = StateVec.random(n)
        state = start.clone()
        for instr in instrs:
            state *= instr
        before = np.array([start[k] for k in range(start.len())])
        after = np.array([state[k] for k in range(state.len())])
        if abs(abs(np.vdot(before, after)) - 1) > 1e-6:
            return False
    return True


def from_circuits(groups: Iterable[Iterable[Circ]], nqubits: int | None = None) -> ECCs:
    """A collection from the user's classes (each an iterable of ``Circ``), on ``nqubits`` qubits (default:
    the largest ``nqubits()`` of the circuits). As in ``RawECCs.simplify``, each class is relabelled so that
    its first circuit, its representative, uses the lowest qubits, and the classes are sorted; the circuits
    of a class keep their order, so a collection from ``simplify`` comes back unchanged.

    Each class is checked on random states: every circuit must implement its first circuit's unitary up to
    global phase, trailing permutations included, or ``ValueError`` names the first one that does not.
    """
    classes: list[list[Circ]] = []
    for k, group in enumerate(groups):
        circuits = list(group)
        for j, circ in enumerate(circuits):
            if not isinstance(circ, Circ):
                raise TypeError(f"class {k}, circuit {j}: expected an eqvora.Circ, not {type(circ).__name__}")
        if not circuits:
            raise ValueError(f"class {k} has no circuit")
        classes.append(circuits)
    width = max((c.nqubits() for circuits in classes for c in circuits), default=0)
    if nqubits is None:
        nqubits = width
    if not 0 <= nqubits <= MAX_QUBITS or nqubits < width:
        raise ValueError(f"nqubits={nqubits}: the circuits need {width} qubits, and eqvora at most {MAX_QUBITS}")
    for k, circuits in enumerate(classes):
        for j, circ in enumerate(circuits[1:], start=1):
            if not _same_unitary(circuits[0], circ):
                raise ValueError(f"class {k}, circuit {j} is not equivalent to the class's circuit 0: "
                                 f"{circ} is not {circuits[0]}")
    return ECCs._from_classes(classes, nqubits)


def _quartz_qubit(name: object) -> int:
    if not isinstance(name, str) or re.fullmatch(r"Q[0-9]+", name) is None:
        raise ValueError(f"qubit {name!r} is not a qubit name Q<k>")
    return int(name[1:])


def _quartz_circuit(data: object, nqubits: int | None) -> tuple[int, list[Instr]]:
    """(qubit count of the header, instructions) of one circuit [[q, m], [[gate, outputs, inputs], ...]]."""
    if not (isinstance(data, list) and len(data) == 2 and isinstance(data[0], list) and len(data[0]) == 2
            and all(type(v) is int for v in data[0]) and isinstance(data[1], list)):
        raise ValueError("a circuit is [[qubits, gates], [instructions]]")
    (width, count), gates = data
    if count != len(gates):
        raise ValueError(f"the header announces {count} gates, the list holds {len(gates)}")
    if not 0 <= width <= MAX_QUBITS or (nqubits is not None and width > nqubits):
        limit = MAX_QUBITS if nqubits is None else nqubits
        raise ValueError(f"the circuit has {width} qubits, more than the collection's {limit}")
    instrs = []
    for position, entry in enumerate(gates):
        if not (isinstance(entry, list) and len(entry) == 3 and isinstance(entry[0], str)
                and isinstance(entry[1], list) and isinstance(entry[2], list)):
            raise ValueError(f"instruction {position} is not [gate, [outputs], [inputs]]")
        name, outputs, inputs = entry
        where = f"instruction {position} ({name!r} on {', '.join(map(str, inputs))})"
        if any(isinstance(arg, str) and arg.startswith("P") for arg in inputs):
            raise ValueError(f"{where}: symbolic parameters are not supported (gates with fixed angles are, "
                             "written like rz(pi/3))")
        gate = Gate.from_name(name)
        if gate is None:
            raise ValueError(f"{where}: no eqvora gate is named {name!r}")
        try:
            qubits = [_quartz_qubit(q) for q in inputs]
        except ValueError as error:
            raise ValueError(f"{where}: {error}") from None
        if outputs != inputs or len(qubits) != gate.nqargs or len(set(qubits)) != len(qubits):
            raise ValueError(f"{where}: {name} takes {gate.nqargs} distinct qubits, the same as inputs and "
                             "outputs")
        if any(q >= width for q in qubits):
            raise ValueError(f"{where}: qubit beyond the circuit's {width} qubits")
        instrs.append(gate(*qubits))
    return width, instrs


def from_quartz(path: str | os.PathLike[str], nqubits: int | None = None) -> ECCs:
    """Reads a Quartz ECC-set JSON file, ``[meta, {key: [circuit, ...], ...}]``, written by Quartz's
    generator or by ``ECCs.dump_quartz``, as a collection on ``nqubits`` qubits (default: the largest qubit
    count of the circuits' headers).

    Gates are looked up by eqvora's display names (``h``, ``cx``, ``rz(pi/3)``, ...); symbolic parameters
    are refused. Swap gates are folded into the circuits' trailing permutations, and a class that repeats
    the circuits of a class read before (the other permutation frames that ``dump_quartz`` writes) is read
    once. Quartz circuits carry no permutation, so a class written by ``dump_quartz`` comes back in its first
    circuit's frame: the circuits that ``ECC.circuits()`` lists, and ``dump_quartz`` of what was read writes
    the same file again. Every class is checked as in ``from_circuits``. Bad contents raise ``ValueError``,
    with the line and column of a JSON syntax error.
    """
    with open(path, encoding="utf-8") as file:
        try:
            document = json.load(file)
        except json.JSONDecodeError as error:
            raise ValueError(f"{os.fspath(path)}: malformed JSON at line {error.lineno}, column {error.colno}: "
                             f"{error.msg}") from None
    if not (isinstance(document, list) and len(document) == 2 and isinstance(document[1], dict)):
        raise ValueError(f"{os.fspath(path)}: a Quartz ECC set is [meta, {{key: class, ...}}]")
    read: list[tuple[str, int, list[Instr]]] = []
    for key, variant in document[1].items():
        if not isinstance(variant, list):
            raise ValueError(f"{os.fspath(path)}: class {key!r} is not a list of circuits")
        for index, data in enumerate(variant):
            try:
                width, instrs = _quartz_circuit(data, nqubits)
            except ValueError as error:
                raise ValueError(f"{os.fspath(path)}: class {key!r}, circuit {index}: {error}") from None
            read.append((key, width, instrs))
    n = nqubits if nqubits is not None else max((width for _, width, _ in read), default=0)
    classes: dict[str, list[Circ]] = {}
    for key, _, instrs in read:
        classes.setdefault(key, []).append(Circ(instrs, list(range(n))).remove_swaps())
    distinct: dict[tuple[tuple[str, ...], ...], list[Circ]] = {}
    for circuits in classes.values():
        distinct.setdefault(tuple(tuple(map(str, _instrs(c))) for c in circuits), circuits)
    return from_circuits(distinct.values(), n)


def _instrs(circ: Circ) -> list[Instr]:
    return [circ[k] for k in range(len(circ))]


def swap_free(eccs: ECCs) -> ECCs:
    """The circuits of `eccs` whose trailing permutation is the identity, in the classes where two or more
    of them are left. Each class still holds circuits of one unitary up to global phase, now written
    without any swap gate: what ``dump_quartz`` needs to write only the collection's own gates."""
    classes = []
    for ecc in eccs.to_list():
        kept = [c for c in ecc._stored_circuits() if len(c.instrs_with_swaps()) == len(c)]
        if len(kept) >= 2:
            classes.append(kept)
    nqubits = max((c.nqubits() for ecc in eccs.to_list() for c in ecc._stored_circuits()), default=0)
    return ECCs._from_classes(classes, nqubits)


def dump_quartz_swap_free(eccs: ECCs, path: str | os.PathLike[str]) -> None:
    """Writes ``swap_free(eccs)`` as Quartz JSON: for a Quartz whose gate set lacks ``swap``."""
    swap_free(eccs).dump_quartz(path)
