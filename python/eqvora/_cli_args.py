"""The argument types of the `eqvora` command: bounded integers and gate lists."""

from __future__ import annotations

import argparse
import difflib
from collections.abc import Callable

from . import builtin_gates
from .eqvora import Gate


def bounded_int(low: int, high: int) -> Callable[[str], int]:
    def parse(text: str) -> int:
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"'{text}' is not an integer") from None
        if not low <= value <= high:
            raise argparse.ArgumentTypeError(f"{value} is out of range: expected {low} to {high}")
        return value

    return parse


def positive_float(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not a number") from None
    if not 0 < value < float("inf"):
        raise argparse.ArgumentTypeError(f"{text} is out of range: expected a positive number")
    return value


def gate_list(text: str) -> list[tuple[str, Gate]]:
    """The gates of a comma-separated list of display names; commas inside parentheses belong to a name."""
    if not text.strip():
        raise argparse.ArgumentTypeError("the gate list is empty")
    names: list[str] = []
    depth, current = 0, ""
    for char in text:
        depth += {"(": 1, ")": -1}.get(char, 0)
        if depth < 0:
            break
        if char == "," and depth == 0:
            names.append(current.strip())
            current = ""
        else:
            current += char
    if depth != 0:
        # A name cut short at an unclosed parenthesis would otherwise be dropped without a word.
        raise argparse.ArgumentTypeError(f"unbalanced parentheses in '{text}'")
    names.append(current.strip())
    gates = []
    for name in names:
        if not name:
            raise argparse.ArgumentTypeError(f"empty gate name in '{text}'")
        gate = Gate.from_name(name)
        if gate is None:
            raise argparse.ArgumentTypeError(f"unknown gate '{name}' in '{text}' ({_close_gate_names(name)})")
        gates.append((name, gate))
    return gates


def _close_gate_names(name: str) -> str:
    """Which built-in gates the user may have meant by the unknown gate `name`."""
    names = list(builtin_gates())
    lower = name.lower()
    # "rz" names a family of gates whose parameters are part of the name; "CX" is just in the wrong case.
    matches = [lower] if lower in names else [known for known in names if known.startswith(lower + "(")]
    matches = matches or difflib.get_close_matches(lower, names, n=3, cutoff=0.6)
    if not matches:
        return "see 'eqvora gates' for the built-in gates"
    *others, last = (f"'{match}'" for match in matches)
    return f"did you mean {', '.join(others) + ' or ' if others else ''}{last}?"
