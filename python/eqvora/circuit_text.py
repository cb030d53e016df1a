"""Reads circuits and identities written the way eqvora displays them.

A circuit is a list of instructions separated by blanks, each a gate's display name followed by its qubits in
parentheses, optionally ended by a trailing qubit permutation: ``h(0) cx(0, 1) rz(pi/3)(1) (1 0)``. The
display forms ``Circuit { ... }`` and ``Identity { ... }`` are accepted as they are printed.
"""

from __future__ import annotations

import re

from .eqvora import Circ, Gate, IdentityCirc, Instr

MAX_QUBITS = 8
_WRAPPER = re.compile(r"^\s*(?:Identity|Circuit)\s*\{(.*)\}\s*$", re.DOTALL)


class CircuitTextError(ValueError):
    """The text is not a circuit (or not an identity); the message says what is wrong, for a user."""


def parse_circuit(text: str) -> Circ:
    """The circuit written in `text`, checked so that building it cannot fail inside the core."""
    wrapped = _WRAPPER.match(text)
    body = wrapped.group(1) if wrapped else text
    reader = _Reader(body)
    instrs: list[Instr] = []
    perm: list[int] | None = None
    while not reader.at_end():
        if perm is not None:
            raise CircuitTextError(f"the permutation {_perm_text(perm)} must come last, after the "
                                   "instructions")
        if reader.peek() == "(":
            perm = _permutation(reader.group())
        else:
            instrs.append(_instruction(reader))
    used = max((q for instr in instrs for q in instr.qargs), default=-1) + 1
    if perm is not None and len(perm) < used:
        raise CircuitTextError(f"the permutation {_perm_text(perm)} has {len(perm)} entries, "
                               f"but the instructions use {used} qubits")
    return Circ(instrs, perm)


def parse_identity(text: str) -> IdentityCirc:
    """The identity written in `text`, in canonical form (`rotate_representative`)."""
    circ = parse_circuit(text)
    if circ.is_empty():
        raise CircuitTextError("the identity has no instructions")
    if not acts_as_identity(circ):
        raise CircuitTextError(f"not an identity: {circ} does not act as the identity up to global phase")
    return circ.rotate_representative()


def acts_as_identity(circ: Circ) -> bool:
    """Whether `circ`, trailing permutation included, acts as the identity up to global phase (on random
    states, as every reader of eqvora judges circuits equal)."""
    return Circ([])._same_unitary(circ)


class _Reader:
    """A cursor over the text of a circuit."""

    def __init__(self, text: str) -> None:
        self.text = text
        self.pos = 0
        self._skip_blanks()

    def at_end(self) -> bool:
        return self.pos >= len(self.text)

    def peek(self) -> str:
        return self.text[self.pos]

    def word(self) -> str:
        """The characters up to the next blank or opening parenthesis."""
        start = self.pos
        while not self.at_end() and not self.peek().isspace() and self.peek() not in "()":
            self.pos += 1
        return self.text[start:self.pos]

    def group(self) -> str:
        """The text inside the parenthesized group at the cursor (nested groups included), then skips blanks."""
        start = self.pos
        depth = 0
        while not self.at_end():
            char = self.peek()
            self.pos += 1
            depth += {"(": 1, ")": -1}.get(char, 0)
            if depth == 0:
                inner = self.text[start + 1:self.pos - 1]
                self._skip_blanks()
                return inner
        raise CircuitTextError(f"unclosed parenthesis in '{self.text[start:].strip()}'")

    def groups(self) -> list[str]:
        """The parenthesized groups that directly follow the cursor."""
        found = []
        while not self.at_end() and self.peek() == "(" and not self._blank_before():
            found.append(self.group())
        return found

    def _blank_before(self) -> bool:
        return self.pos > 0 and self.text[self.pos - 1].isspace()

    def _skip_blanks(self) -> None:
        while not self.at_end() and self.peek().isspace():
            self.pos += 1


def _instruction(reader: _Reader) -> Instr:
    name = reader.word()
    if not name:
        raise CircuitTextError(f"expected a gate name at '{reader.text[reader.pos:].strip()}'")
    groups = reader.groups()
    written = name + "".join(f"({group})" for group in groups)
    if not groups:
        raise CircuitTextError(f"'{written}' has no qubits: write the qubits in parentheses, like h(0)")
    if len(groups) > 2:
        raise CircuitTextError(f"'{written}' is not an instruction: expected gate(qubits) or "
                               "gate(params)(qubits)")
    gate = _gate(name, groups[:-1])
    qubits = _qubits(groups[-1], written)
    if len(qubits) != gate.nqargs:
        raise CircuitTextError(f"'{written}': gate {gate} acts on {gate.nqargs} qubits, not {len(qubits)}")
    if len(set(qubits)) != len(qubits):
        raise CircuitTextError(f"'{written}': a qubit is given twice")
    return Instr(gate, qubits)


def _gate(name: str, params: list[str]) -> Gate:
    candidates = [name]
    if params:
        spaced = ", ".join(part.strip() for part in params[0].split(","))
        candidates = [f"{name}({params[0]})", f"{name}({spaced})"]
    for display in candidates:
        gate = Gate.from_name(display)
        if gate is not None:
            return gate
    raise CircuitTextError(f"unknown gate '{candidates[-1]}'")


def _qubits(text: str, written: str) -> list[int]:
    qubits = []
    for part in text.split(","):
        part = part.strip()
        if not part.isdecimal() or int(part) >= MAX_QUBITS:
            raise CircuitTextError(f"'{written}': '{part}' is not a qubit index from 0 to {MAX_QUBITS - 1}")
        qubits.append(int(part))
    return qubits


def _permutation(text: str) -> list[int]:
    parts = text.split()
    entries = [int(part) for part in parts if part.isdecimal()]
    if len(entries) != len(parts) or sorted(entries) != list(range(len(parts))):
        raise CircuitTextError(f"'({text})' is not a permutation: write the entries 0 to n-1 in some order, "
                               "separated by blanks, like (1 0)")
    if len(parts) > MAX_QUBITS:
        raise CircuitTextError(f"'({text})' has more than {MAX_QUBITS} entries")
    return entries


def _perm_text(perm: list[int]) -> str:
    return "(" + " ".join(map(str, perm)) + ")"
