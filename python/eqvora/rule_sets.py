"""Rule sets in and out: collections from the user's classes, Quartz ECC-set JSON files, and the swap-free
export for a Quartz whose gate set lacks ``swap``."""

from __future__ import annotations

import json
import os
import re
from collections.abc import Iterable

import numpy as np

from .converters import MAX_QUBITS
from .eqvora import ECCs, Circ, Gate, Instr, StateVec

__all__ = ["from_quartz", "from_circuits", "swap_free", "dump_quartz_swap_free"]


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
