"""Circuits to and from OpenQASM 2.0 and 3, through Qiskit's loaders and exporters."""

from __future__ import annotations

import importlib
import re
from typing import Any

from ._optional import require
from .converters import from_qiskit, qiskit_module, to_qiskit
from .eqvora import Circ, IdentityCirc

__all__ = ["from_qasm", "to_qasm"]

_VERSION = re.compile(r"^\s*(?://[^\n]*\n\s*|/\*.*?\*/\s*)*OPENQASM\s+(\d+)", re.DOTALL)


def from_qasm(text: str) -> Circ:
    """The eqvora circuit of an OpenQASM 2.0 program (read by Qiskit's ``qasm2`` loader, with the legacy
    gates of ``qelib1.inc``) or OpenQASM 3 program (Qiskit's ``qasm3`` loader), through ``from_qiskit``."""
    if not isinstance(text, str):
        raise TypeError(f"from_qasm takes the program text as a str, not {type(text).__name__}")
    qiskit = qiskit_module()
    version = _VERSION.match(text)
    errors: tuple[type[Exception], ...]
    if version is not None and version.group(1) == "3":
        require("qiskit_qasm3_import", "qiskit", "Reading OpenQASM 3")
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
    qiskit = qiskit_module()
    circuit = to_qiskit(circ)
    text: str = qiskit.qasm2.dumps(circuit) if version == 2 else qiskit.qasm3.dumps(circuit)
    return text
