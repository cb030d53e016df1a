"""Quartz ECC-set JSON files, read one class at a time.

A Quartz file is ``[meta, {key: [circuit, ...], ...}]``. Read as one JSON document its Python objects take
about twenty times the file's size, so the outline (the list and the map) is walked here, and only one class
at a time is decoded by the standard ``json`` module. A file that is not laid out that way is decoded whole,
only to say why it is not a Quartz file.
"""

from __future__ import annotations

import json
import math
import os
import re
from collections.abc import Iterator

from ._limits import MAX_QUBITS
from .eqvora import Gate, Instr

_WHITESPACE = re.compile(r"[ \t\n\r]*")
_DECODER = json.JSONDecoder()


class _NotTheOutline(Exception):
    """The text is not laid out as ``[meta, {key: class, ...}]``."""


def quartz_classes(path: str | os.PathLike[str]) -> Iterator[tuple[str, object]]:
    """Each ``(key, class)`` of the Quartz file at `path`, the class as the ``json`` module decodes it. Text
    that is no JSON raises ``ValueError`` with the line and column of the fault, as does JSON nested too
    deeply to decode; JSON of another layout raises ``ValueError`` saying what a Quartz file is."""
    where = os.fspath(path)
    with open(path, encoding="utf-8") as file:
        text = file.read()
    try:
        try:
            yield from _walk(text)
        except _NotTheOutline:
            json.loads(text)
            raise ValueError(f"{where}: a Quartz ECC set is [meta, {{key: class, ...}}]") from None
    except json.JSONDecodeError as error:
        raise ValueError(f"{where}: malformed JSON at line {error.lineno}, column {error.colno}: "
                         f"{error.msg}") from None
    except RecursionError:
        raise ValueError(f"{where}: malformed JSON: nested too deeply") from None


def _walk(text: str) -> Iterator[tuple[str, object]]:
    def skip(pos: int) -> int:
        end: int = _WHITESPACE.match(text, pos).end()  # type: ignore[union-attr]  # matches everywhere
        return end

    def expect(pos: int, char: str) -> int:
        pos = skip(pos)
        if not text.startswith(char, pos):
            raise _NotTheOutline
        return skip(pos + 1)

    _meta, pos = _DECODER.raw_decode(text, expect(0, "["))
    pos = expect(pos, ",")
    pos = expect(pos, "{")
    if not text.startswith("}", pos):
        while True:
            key, pos = _DECODER.raw_decode(text, pos)
            if not isinstance(key, str):
                raise _NotTheOutline
            value, pos = _DECODER.raw_decode(text, expect(pos, ":"))
            yield key, value
            pos = skip(pos)
            if not text.startswith(",", pos):
                break
            pos = skip(pos + 1)
    pos = expect(pos, "}")
    if expect(pos, "]") != len(text):
        raise _NotTheOutline


def _quartz_qubit(name: object) -> int:
    if not isinstance(name, str) or re.fullmatch(r"Q[0-9]+", name) is None:
        raise ValueError(f"qubit {name!r} is not a qubit name Q<k>")
    return int(name[1:])


SYMBOLIC = "symbolic parameters are not supported (gates with fixed angles are, written like rz(pi/3))"
_HEADER_FORMS = ("a circuit is [[qubits, gates], [instructions]], or with the header [qubits, gates, [hashes], "
                 "[re, im]] or [qubits, input parameters, parameters, gates, [hashes], [re, im]]")


def _header(header: object) -> tuple[int, int]:
    """(qubits, gates) of a circuit's header, in any form Quartz writes: [q, m] or, when it keeps hash values,
    [q, m, [hash, ...], [re, im]] and, in older files, [q, input parameters, parameters, m, [hash, ...],
    [re, im]]. Hashes and fingerprint are Quartz's own metadata: only their shape is checked."""
    if not isinstance(header, list) or len(header) not in (2, 4, 6):
        raise ValueError(_HEADER_FORMS)
    counts = header[:4] if len(header) == 6 else header[:2]
    if not all(type(v) is int for v in counts):
        raise ValueError(_HEADER_FORMS)
    if len(header) == 2:
        return header[0], header[1]
    hashes, fingerprint = header[-2:]
    if not (isinstance(hashes, list) and all(isinstance(h, str) for h in hashes) and isinstance(fingerprint, list)
            and len(fingerprint) == 2 and all(type(v) in (int, float) for v in fingerprint)):
        raise ValueError(_HEADER_FORMS)
    if len(header) == 4:
        return header[0], header[1]
    if header[1] != 0 or header[2] != 0:
        raise ValueError(f"the header announces {header[2]} parameters: {SYMBOLIC}")
    return header[0], header[3]


# The angles of the phase gates that define_gates registers, as angle_text writes them: 3*pi/8, -pi/7, 0.1.
_PHASE_GATE_NAME = re.compile(r"rz\((-?)(?:(?:([0-9]+)\*)?pi(?:/([0-9]+))?|([0-9.e+-]+))\)")


def _define_named_phase_gate(name: str) -> Gate | None:
    """The phase gate named `name` (written like ``rz(3*pi/8)``), registered with its adjoint; None for a
    name of another form."""
    from ._gate_lookup import define_phase_gate  # loaded on first use: it needs NumPy

    match = _PHASE_GATE_NAME.fullmatch(name) if len(name) <= 64 else None
    if match is None:
        return None
    sign, numerator, denominator, decimal = match.groups()
    try:
        angle = float(decimal) if decimal is not None else \
            math.pi * int(numerator or 1) / int(denominator or 1)
    except (ValueError, ZeroDivisionError, OverflowError):
        return None
    if not math.isfinite(angle):
        return None
    return define_phase_gate(-angle if sign else angle)


def quartz_circuit(data: object, nqubits: int | None, define_gates: bool = False) -> tuple[int, list[Instr]]:
    """(qubit count of the header, instructions) of one circuit [header, [[gate, outputs, inputs], ...]]."""
    if not (isinstance(data, list) and len(data) == 2 and isinstance(data[1], list)):
        raise ValueError(_HEADER_FORMS)
    width, count = _header(data[0])
    gates = data[1]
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
            raise ValueError(f"{where}: {SYMBOLIC}")
        gate = Gate.from_name(name)
        if gate is None and define_gates:
            gate = _define_named_phase_gate(name)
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
