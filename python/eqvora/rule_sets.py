"""Rule sets in and out: collections from the user's classes, Quartz ECC-set JSON files, and the swap-free
export for a Quartz whose gate set lacks ``swap``."""

from __future__ import annotations

import itertools
import os
from collections.abc import Iterable

from ._limits import MAX_QUBITS
from .eqvora import ECCs, Circ, Gate
from .quartz_json import quartz_circuit, quartz_classes

__all__ = ["from_quartz", "from_circuits", "swap_free", "dump_quartz_swap_free"]


def from_circuits(groups: Iterable[Iterable[Circ]], nqubits: int | None = None) -> ECCs:
    """A collection from the user's classes (each an iterable of ``Circ``), on ``nqubits`` qubits (default:
    the largest ``nqubits()`` of the circuits). As in ``RawECCs.simplify``, each class is relabelled so that
    its first circuit, its representative, uses the lowest qubits, and the classes are sorted; the circuits
    of a class keep their order, so a collection from ``simplify`` comes back unchanged.

    Each class is checked on random states: every circuit must implement its first circuit's unitary up to
    global phase, trailing permutations included, or ``ValueError`` names the first one that does not.
    """
    return _collection(groups, nqubits, check=True)


def _collection(groups: Iterable[Iterable[Circ]], nqubits: int | None, *, check: bool) -> ECCs:
    """``from_circuits``, with the randomized check of each class only when `check` is true."""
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
    for k, circuits in enumerate(classes if check else []):
        for j, circ in enumerate(circuits[1:], start=1):
            if not circuits[0]._same_unitary(circ):
                raise ValueError(f"class {k}, circuit {j} is not equivalent to the class's circuit 0: "
                                 f"{circ} is not {circuits[0]}")
    return ECCs._from_classes(classes, nqubits)


def from_quartz(path: str | os.PathLike[str], nqubits: int | None = None, *, define_gates: bool = False,
                check: bool = True) -> ECCs:
    """Reads a Quartz ECC-set JSON file, ``[meta, {key: [circuit, ...], ...}]``, written by Quartz's
    generator or by ``ECCs.dump_quartz``, as a collection on ``nqubits`` qubits (default: the largest qubit
    count of the circuits' headers).

    A circuit's header may take any form Quartz writes: ``[qubits, gates]``, or, in files that keep hash
    values, ``[qubits, gates, [hash, ...], [re, im]]`` and the older ``[qubits, input parameters,
    parameters, gates, [hash, ...], [re, im]]`` (the hashes and fingerprint are Quartz's metadata). Gates
    are looked up by eqvora's display names (``h``, ``cx``, ``rz(pi/3)``, ...); symbolic parameters are
    refused. With ``define_gates``, a phase gate named like ``rz(3*pi/8)`` or ``rz(0.1)`` that is not
    registered is registered together with its adjoint (the names the readers of ``eqvora.interop`` give
    the gates they define). Swap gates are folded into the circuits' trailing permutations, and a class that repeats
    the circuits of a class read before (the other permutation frames that ``dump_quartz`` writes) is read
    once. Quartz circuits carry no permutation, so a class written by ``dump_quartz`` comes back in its first
    circuit's frame: the circuits that ``ECC.circuits()`` lists, and ``dump_quartz`` of what was read writes
    the same file again. Every class is checked as in ``from_circuits``. Bad contents raise ``ValueError``,
    with the line and column of a JSON syntax error.
    """
    where = os.fspath(path)
    # Each circuit is kept as a Circ on its own qubits (far smaller than its instructions as Python objects),
    # then widened to the collection's qubits one class at a time.
    read: dict[str, list[Circ]] = {}
    for key, variant in quartz_classes(path):
        if not isinstance(variant, list):
            raise ValueError(f"{where}: class {key!r} is not a list of circuits")
        circuits = read[key] = []  # a key written twice counts once, with its last class, as in a dict
        for index, data in enumerate(variant):
            try:
                width, instrs = quartz_circuit(data, nqubits, define_gates)
            except ValueError as error:
                raise ValueError(f"{where}: class {key!r}, circuit {index}: {error}") from None
            circuits.append(Circ(instrs, list(range(width))))
    n = nqubits if nqubits is not None else max((c.nqubits() for circuits in read.values() for c in circuits),
                                                default=0)
    # Classes are told apart by their instructions alone: the frames of one class that dump_quartz writes
    # differ only in the swaps that remove_swaps folds away.
    distinct: dict[tuple[tuple[tuple[Gate, bytes], ...], ...], list[Circ]] = {}
    for circuits in read.values():
        framed = [Circ(list(c), list(range(n))).remove_swaps() for c in circuits]
        distinct.setdefault(_instructions_key(framed), framed)
    return _collection(distinct.values(), n, check=check)


def _instructions_key(circuits: list[Circ]) -> tuple[tuple[tuple[Gate, bytes], ...], ...]:
    """The instructions of `circuits`, hashable (an ``Instr`` compares by identity)."""
    return tuple(tuple((i.gate, i.qargs) for i in c) for c in circuits)


def swap_free(eccs: ECCs) -> ECCs:
    """The rules of `eccs` written without any swap gate: what ``dump_quartz`` needs to write only the
    collection's own gates, for a Quartz whose gate set lacks ``swap``.

    Every group of two or more circuits of a class that end in the same trailing permutation becomes a class
    of its own, the permutation dropped: circuits that agree up to global phase after one permutation agree
    without it, so each group is a rule in its own frame (the frame in which ``dump_quartz`` writes the
    class for that permutation). A group that another class already gave is kept once. When the collection
    has ``cx`` on two or more qubits, the rules that a permutation stood for are added as the swap of three
    ``cx`` (``cx(0, 1) cx(1, 0) cx(0, 1)``): that it equals ``cx(1, 0) cx(0, 1) cx(1, 0)``, and that each
    gate of the collection moves across it onto the exchanged qubits."""
    circuits = [c for ecc in eccs.to_list() for c in ecc._stored_circuits()]
    nqubits = max((c.nqubits() for c in circuits), default=0)
    classes: dict[tuple[tuple[tuple[Gate, bytes], ...], ...], list[Circ]] = {}
    for ecc in eccs.to_list():
        groups: dict[tuple[str, ...], list[Circ]] = {}
        for c in ecc._stored_circuits():
            groups.setdefault(tuple(map(str, c.instrs_with_swaps()[len(c):])), []).append(c)
        for group in groups.values():
            if len(group) >= 2:
                dropped = [Circ(list(c), list(range(nqubits))) for c in group]
                classes.setdefault(_instructions_key(dropped), dropped)
    gates = list({instr.gate: None for c in circuits for instr in c})
    for moves in _swap_moves(gates, nqubits):
        classes.setdefault(_instructions_key(moves), moves)
    return ECCs._from_classes(list(classes.values()), nqubits)


def _swap_moves(gates: list[Gate], nqubits: int) -> list[list[Circ]]:
    """The rules of the swap of qubits 0 and 1 made of three cx: its two forms, and each of `gates` on every
    placement that touches qubit 0 or 1 moved across it (a gate elsewhere commutes with it)."""
    cx = Gate.from_name("cx")
    if cx not in gates or nqubits < 2:
        return []
    wires = list(range(nqubits))
    swap = [cx(0, 1), cx(1, 0), cx(0, 1)]
    rules = [[Circ(swap, wires), Circ([cx(1, 0), cx(0, 1), cx(1, 0)], wires)]]
    exchanged = [1, 0, *wires[2:]]
    for gate in gates:
        for qubits in itertools.permutations(wires, gate.nqargs):
            if 0 in qubits or 1 in qubits:
                moved = gate(*(exchanged[q] for q in qubits))
                rules.append([Circ([gate(*qubits), *swap], wires), Circ([*swap, moved], wires)])
    return rules


def dump_quartz_swap_free(eccs: ECCs, path: str | os.PathLike[str]) -> None:
    """Writes ``swap_free(eccs)`` as Quartz JSON: for a Quartz whose gate set lacks ``swap``."""
    swap_free(eccs).dump_quartz(path)
