"""Circuits to and from OpenQASM 2.0 and 3, through Qiskit's loaders and exporters."""

from __future__ import annotations

import importlib
import os
import re
from collections.abc import Sequence
from typing import Any

from ._optional import require
from ._qiskit_unitaries import DefinitionUnitaries, by_name
from ._limits import MAX_QUBITS
from .converters import qiskit_module, read_qiskit, to_qiskit
from .eqvora import Circ, IdentityCirc
from .qasm_guards import check_expansion, check_width, code_of, includes, resolve_include

__all__ = ["from_qasm", "to_qasm"]

# Operations the gate definitions of an OpenQASM 3 program may expand to: Qiskit's importer builds each
# expansion (about half a millisecond apiece), so this bounds its time to a few seconds.
MAX_EXPANSION = 4096

_VERSION = re.compile(r"^\s*(?://[^\n]*\n\s*|/\*.*?\*/\s*)*OPENQASM\s+(\d+)", re.DOTALL)


def from_qasm(text: str, *, include_path: Sequence[str | os.PathLike[str]] | None = None,
              define_gates: bool = False) -> Circ:
    """The eqvora circuit of an OpenQASM 2.0 program (read by Qiskit's ``qasm2`` loader, with the legacy
    gates of ``qelib1.inc``) or OpenQASM 3 program (Qiskit's ``qasm3`` loader), through ``from_qiskit``.

    The program may include the standard files (``qelib1.inc``, ``stdgates.inc``) and no other, unless
    ``include_path`` lists the folders to read them from (a name must lead to a file inside one of them).
    Before any parsing, a program declaring more than 8 qubits is refused ("the circuit has N qubits;
    eqvora reads at most 8"), and an OpenQASM 3 program whose gate definitions expand to more than
    4,096 operations. The unitary of each gate the program defines is computed once, so reading takes time
    linear in the text; a defined gate reads as the eqvora gate it equals. With ``define_gates``, a phase
    gate that no registered gate matches is registered (see ``eqvora.interop``)."""
    if not isinstance(text, str):
        raise TypeError(f"from_qasm takes the program text as a str, not {type(text).__name__}")
    folders = None if include_path is None else [os.fspath(folder) for folder in include_path]
    codes = _program_and_includes(text, folders)
    check_width(codes, MAX_QUBITS)
    qiskit = qiskit_module()
    version = _VERSION.match(text)
    errors: tuple[type[Exception], ...]
    if version is not None and version.group(1) == "3":
        for code in codes:
            check_expansion(code, MAX_EXPANSION)
        require("qiskit_qasm3_import", "qiskit", "Reading OpenQASM 3")
        load = qiskit.qasm3.loads
        errors = (qiskit.qasm3.QASM3ImporterError, importlib.import_module("openqasm3.parser").QASM3ParsingError)
    else:
        def load(program: str) -> Any:
            return qiskit.qasm2.loads(program, include_path=folders or (),
                                      custom_instructions=qiskit.qasm2.LEGACY_CUSTOM_INSTRUCTIONS)

        errors = (qiskit.qasm2.QASM2ParseError,)
    try:
        circuit = load(text)
    except errors as error:
        raise ValueError(f"malformed OpenQASM program: {error}") from None
    return read_qiskit(circuit, "OpenQASM program", DefinitionUnitaries(by_name), define_gates)


def _program_and_includes(text: str, include_path: list[str] | None) -> list[str]:
    """The program's text and that of every file it includes, directly or not, each without comments; any
    include that `resolve_include` does not allow is refused before a parser reads it."""
    codes, pending, seen = [], [text], set()
    while pending:
        code = code_of(pending.pop())
        codes.append(code)
        for name in includes(code):
            path = resolve_include(name, include_path)
            if path is not None and os.path.realpath(path) not in seen:
                seen.add(os.path.realpath(path))
                with open(path, encoding="utf-8", errors="replace") as file:
                    pending.append(file.read())
    return codes


def to_qasm(circ: Circ | IdentityCirc, version: int = 2) -> str:
    """The circuit as an OpenQASM 2.0 (``version=2``) or OpenQASM 3 (``version=3``) program, written by
    Qiskit's exporters from ``to_qiskit(circ)``."""
    if version not in (2, 3):
        raise ValueError(f"OpenQASM version must be 2 or 3, not {version!r}")
    qiskit = qiskit_module()
    circuit = to_qiskit(circ)
    text: str = qiskit.qasm2.dumps(circuit) if version == 2 else qiskit.qasm3.dumps(circuit)
    return text
