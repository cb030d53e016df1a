"""The rule set of a run: given as a collection, a prover, a file, or made for the circuit's gates and
cached in the user's cache folder."""

from __future__ import annotations

import hashlib
import os
from pathlib import Path
from typing import Any

from .. import _stdout
from ..eqvora import ECCs, Evaluator, Gate, IdentityProver, RawECCs, _optimize

# The default rule set: every class of circuits on this many qubits of up to this many gates.
DEFAULT_QUBITS = 3
DEFAULT_GATES = 6
DEFAULT_SEED = 20261214
# With t, the default gate set adds these (rotation merging writes merged turns with them).
T_COMPANIONS = ("s", "sdg", "z")


def cache_folder() -> Path:
    """The user's cache folder for eqvora: $XDG_CACHE_HOME/eqvora, else ~/.cache/eqvora."""
    base = os.environ.get("XDG_CACHE_HOME") or ""
    root = Path(base) if os.path.isabs(base) else Path.home() / ".cache"
    return root / "eqvora"


def default_gates(circuit_gates: set[Gate]) -> list[Gate]:
    """The circuit's gates (those on at most two qubits), with s, sdg and z when it has t."""
    gates = set(circuit_gates)
    if builtin("t") in gates:
        gates.update(builtin(name) for name in T_COMPANIONS)
    return sorted(gates, key=_optimize.gate_id)


def builtin(name: str) -> Gate:
    gate = Gate.from_name(name)
    assert gate is not None, name
    return gate


def default_rules(circuit_gates: set[Gate]) -> ECCs:
    """The classes for the circuit's gate set, generated with a fixed seed on first use and then read from
    the cache."""
    gates = default_gates(circuit_gates)
    names = "-".join(str(g) for g in gates)
    digest = hashlib.sha256(names.encode()).hexdigest()[:16]
    path = cache_folder() / f"rules-{DEFAULT_QUBITS}q{DEFAULT_GATES}-{digest}.eccs"
    if path.is_file():
        try:
            return ECCs.from_postcard(path)
        except ValueError:
            pass  # a damaged cache file is made again
    with _stdout.quiet():
        raw = RawECCs.generate(Evaluator.seeded(DEFAULT_QUBITS, DEFAULT_SEED), gates, DEFAULT_GATES)
        eccs = raw.simplify().filter_single()
    try:
        path.parent.mkdir(parents=True, exist_ok=True)
        eccs.dump_postcard(path)
    except OSError:
        pass  # no cache: the rules are made again next time
    return eccs


def rule_set(rules: Any, circuit_gates: set[Gate], define_gates: bool = False) -> Any:
    """The native rule set of `rules`: an ECCs, an IdentityProver, a path to a collection (.eccs) or Quartz
    JSON (.json) file, or None for the default."""
    if rules is None:
        rules = default_rules(circuit_gates)
    elif isinstance(rules, (str, os.PathLike)):
        rules = _read_rules(Path(rules), define_gates)
    if isinstance(rules, ECCs):
        return _optimize.RuleSet.from_eccs(rules)
    if isinstance(rules, IdentityProver):
        return _optimize.RuleSet.from_identities(rules.get_assumed())
    raise TypeError("rules must be an ECCs, an IdentityProver, a path to a .eccs or .json file, or None, "
                    f"not {type(rules).__name__}")


def _read_rules(path: Path, define_gates: bool) -> ECCs:
    if path.suffix == ".json":
        return ECCs.from_quartz(path, define_gates=define_gates)
    return ECCs.from_postcard(path)
