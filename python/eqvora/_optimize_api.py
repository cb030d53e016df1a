"""``eqvora.optimize``, which loads the optimizer's room (and NumPy, Qiskit) on first use."""

from __future__ import annotations

import os
from collections.abc import Mapping
from typing import Any


def optimize(circuit: Any, rules: Any = None, *, cost: str | Mapping[str, int] = "gates", time_limit: float = 60.0,
             seed: int | None = None, output_permutation: bool = False, max_rewrites: int | None = None,
             define_gates: bool = False, log: str | os.PathLike[str] | None = None) -> Any:
    """The circuit made smaller by exact rewrites.

    `circuit` is a Qiskit ``QuantumCircuit`` or OpenQASM 2 text, and the result is of the same kind, on the
    same qubits. `rules` is an ``ECCs``, an ``IdentityProver`` (its assumptions, cut into rules), a path to a
    collection (``.eccs``) or Quartz JSON (``.json``) file, or ``None`` for the default: the classes of
    circuits of up to 6 gates on 3 qubits over the circuit's gates (with ``s``, ``sdg`` and ``z`` when it has
    ``t``), made on first use and kept in the user's cache folder (``$XDG_CACHE_HOME/eqvora``, else
    ``~/.cache/eqvora``). Gates outside the rule set, and operations that are no eqvora gate, stay where
    they are.

    `cost` is what the search lowers: ``"gates"`` (all gates), ``"cx"`` (two-qubit gates), ``"t"`` (t and tdg)
    or a mapping of gate names to weights; ties go to fewer gates. Phase gates on equal parities are merged
    first and last. The search stops after `time_limit` seconds or `max_rewrites` rewrites, or on Ctrl-C,
    with the best circuit found; with a `seed` and `max_rewrites` a run is reproducible. Rewrites may leave
    the wires permuted: the permutation is undone with swaps (three cx each when the rule set has cx),
    unless `output_permutation`, which returns the pair (circuit, wire map), where qubit q of the circuit
    ends holding the input's output qubit wire_map[q]. `log` names a file to write the rewrites to (JSON
    lines; ``eqvora.optimizer.replay`` applies them again). With `define_gates`, a phase gate that no
    registered gate matches is registered (see ``eqvora.interop``).

    The result is checked against the input on a random state when gates × 2^qubits is at most 2^26; a
    difference raises ``InternalFailure``. A bad circuit or rule set is a ``ValueError``: a gate the text
    does not define, a circuit without qubits, a rule set that shares no gate with the circuit."""
    from .optimizer import run

    outcome = run(circuit, rules, cost=cost, time_limit=time_limit, seed=seed,
                  output_permutation=output_permutation, max_rewrites=max_rewrites, define_gates=define_gates,
                  log=log)
    return (outcome.circuit, outcome.wire_map) if output_permutation else outcome.circuit
