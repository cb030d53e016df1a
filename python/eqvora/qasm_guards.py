"""Checks on an OpenQASM program's text that run before any parser sees it: which files it includes and how
many qubits it declares. A parser allocates every declared qubit, and follows every include: a short text
could otherwise read any file on the machine or exhaust its memory."""

from __future__ import annotations

import os
import re
from collections.abc import Iterable, Sequence

STANDARD_INCLUDES = ("qelib1.inc", "stdgates.inc")
# How much of an offending text an error message quotes.
QUOTE_LIMIT = 80

# Comments become a space; string literals are kept whole, so that a "//" inside one is no comment.
_COMMENT_OR_STRING = re.compile(r'//[^\n]*|/\*.*?\*/|"[^"\n]*"|\'[^\'\n]*\'', re.DOTALL)
_INCLUDE = re.compile(r'\binclude\b(\s*("([^"\n]*)"|\'([^\'\n]*)\'))?')
_SIZED = re.compile(r"\b(?:qreg\s+[A-Za-z_]\w*\s*\[([^\]]*)\]|qubit\s*\[([^\]]*)\])")
_SINGLE = re.compile(r"\bqubit\s+[A-Za-z_]|\bqreg\s+[A-Za-z_]\w*\s*;")
_PHYSICAL = re.compile(r"\$([0-9]+)")
# A size with more digits than this is beyond any bound a reader sets; int() is not asked to read it, and the
# program counts as declaring BEYOND qubits.
_MAX_DIGITS = 9
BEYOND = 1_000_000_000  # 10 ** _MAX_DIGITS


def _quote(text: str) -> str:
    return repr(text if len(text) <= QUOTE_LIMIT else text[:QUOTE_LIMIT] + "…")


def code_of(text: str) -> str:
    """The program without its comments."""
    return _COMMENT_OR_STRING.sub(lambda m: m.group(0) if m.group(0)[0] in "\"'" else " ", text)


def includes(code: str) -> list[str]:
    """The file names that the program (without comments) includes, in order."""
    names = []
    for match in _INCLUDE.finditer(code):
        if match.group(1) is None:
            raise ValueError("malformed OpenQASM program: include names its file in quotes")
        names.append(match.group(3) if match.group(3) is not None else match.group(4))
    return names


def resolve_include(name: str, include_path: Sequence[str | os.PathLike[str]] | None) -> str | None:
    """The file that `include "name";` reads, or None for a standard include (the parser knows it). Any other
    name must be a relative path found inside one of the folders of `include_path`, links resolved: without
    `include_path`, a program reads no file of the machine."""
    if name in STANDARD_INCLUDES:
        return None
    if include_path is None:
        raise ValueError(f"the OpenQASM program includes {_quote(name)}: eqvora reads only the standard includes "
                         f"({', '.join(STANDARD_INCLUDES)}) unless include_path= names the folders to read "
                         "others from")
    if not os.path.isabs(name):
        for folder in include_path:
            candidate = os.path.join(folder, name)
            if os.path.isfile(candidate):
                real, root = os.path.realpath(candidate), os.path.realpath(folder)
                if os.path.commonpath([real, root]) == root:
                    return candidate
                break
    raise ValueError(f"the OpenQASM program includes {_quote(name)}, which is no file inside the folders of "
                     "include_path")


def declared_qubits(code: str) -> int:
    """The number of qubits the program (without comments) declares, registers and physical qubits alike
    (`BEYOND` for a size of more than nine digits)."""
    sizes: list[str] = []
    for match in _SIZED.finditer(code):
        size = (match.group(1) if match.group(1) is not None else match.group(2)).strip()
        if not size.isdigit() or not size.isascii():
            raise ValueError(f"the OpenQASM program declares {_quote(size)} qubits: eqvora reads qubit "
                             "declarations whose size is a number")
        sizes.append(size)
    physical = [m.group(1) for m in _PHYSICAL.finditer(code)]
    if any(len(size) > _MAX_DIGITS for size in sizes + physical):
        return BEYOND
    registers = sum(map(int, sizes)) + len(_SINGLE.findall(code))
    return min(BEYOND, max(registers, max((int(q) + 1 for q in physical), default=0)))


def check_width(codes: Iterable[str], limit: int, reader: str = "eqvora") -> None:
    """Refuses programs (the texts without comments: the program and the files it includes) that declare
    more than `limit` qubits, before a parser allocates them."""
    width = min(BEYOND, sum(declared_qubits(code) for code in codes))
    if width > limit:
        count = f"more than {BEYOND - 1}" if width == BEYOND else str(width)
        raise ValueError(f"the circuit has {count} qubits; {reader} reads at most {limit}")


_GATE_DEFINITION = re.compile(r"\bgate\s+([A-Za-z_]\w*)[^{;]*\{([^}]*)\}")
_CALLEE = re.compile(r"^\s*([A-Za-z_]\w*)")


def check_expansion(code: str, limit: int) -> None:
    """Refuses gate definitions (in the program without comments) that expand to more than `limit` built-in
    operations: a parser that expands each call builds that many, and a few nested definitions that each
    call the previous one twice ask for millions."""
    expansion: dict[str, int] = {}
    for match in _GATE_DEFINITION.finditer(code):
        size = 0
        for statement in match.group(2).split(";"):
            callee = _CALLEE.match(statement.rsplit("@", 1)[-1])
            if callee is not None:
                size += expansion.get(callee.group(1), 1)
        if size > limit:
            raise ValueError(f"the OpenQASM program's gate {match.group(1)} expands to {size} operations; eqvora "
                             f"reads definitions of at most {limit}")
        expansion[match.group(1)] = size
