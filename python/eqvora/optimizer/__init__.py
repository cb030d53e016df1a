"""Circuits of any size made smaller by a rule set: ``eqvora.optimize`` and ``eqvora optimize``.

Every rewrite applies a transformation of the rule set (checked on random states when the rule set is
read), so the result equals the input up to global phase; the result is also checked against the input on
a random state when the two are small enough to simulate.
"""

from __future__ import annotations

import json
import os
import secrets
import time
from collections.abc import Callable, Mapping
from dataclasses import dataclass
from typing import Any

from ..converters import qiskit_module
from ..eqvora import Gate, _optimize
from . import _check, _circuits, _costs, _rules
from ._rules import builtin

__all__ = ["Outcome", "run", "replay"]

PHASE_GATES = ("t", "tdg", "s", "sdg", "z")
LOG_FORMAT = "eqvora rewrite log 1"


@dataclass
class Outcome:
    """A run: the result (of the input's kind), its wire map, and what the summary line reports."""

    circuit: Any
    wire_map: list[int]
    before: dict[str, int]
    after: dict[str, int]
    seconds: float
    rewrites: int
    interrupted: bool
    check: str


def _kind_counts(ops: list[int]) -> dict[str, int]:
    counts: dict[str, int] = {}
    for op in ops:
        name = "other" if op >= _optimize.FOREIGN_OP_BASE else _optimize.gate_of_id(op).name
        counts[name] = counts.get(name, 0) + 1
    return dict(sorted(counts.items()))


def _swap_network(wire_map: list[int], use_cx: bool) -> tuple[list[int], list[list[int]]]:
    """Gates that move the value on wire q to wire wire_map[q], as swaps (three cx each with `use_cx`)."""
    cx, swap = (_optimize.gate_id(builtin(name)) for name in ("cx", "swap"))
    holder = list(wire_map)  # holder[w]: the output wire whose value wire w holds
    ops: list[int] = []
    qubits: list[list[int]] = []
    for wire in range(len(holder)):
        if holder[wire] == wire:
            continue
        other = holder.index(wire)
        holder[wire], holder[other] = holder[other], holder[wire]
        if use_cx:
            ops += [cx, cx, cx]
            qubits += [[wire, other], [other, wire], [wire, other]]
        else:
            ops.append(swap)
            qubits.append([wire, other])
    return ops, qubits


def _phase_gates(flat: _circuits.FlatCircuit, rule_gates: list[Gate]) -> list[Gate]:
    present = flat.gates() | set(rule_gates)
    return [g for g in map(builtin, PHASE_GATES) if g in present]


def run(circuit: Any, rules: Any = None, *, cost: str | Mapping[str, int] = "gates", time_limit: float = 60.0,
        seed: int | None = None, output_permutation: bool = False, max_rewrites: int | None = None,
        define_gates: bool = False, log: str | os.PathLike[str] | None = None,
        progress: Callable[[int, int, float], None] | None = None) -> Outcome:
    """`eqvora.optimize` with everything it found out. `progress(best_cost, rewrites, seconds)` is called
    about once a second."""
    started = time.monotonic()
    is_text = isinstance(circuit, str)
    if is_text:
        qiskit_circuit = _circuits.parse_qasm(circuit)
    else:
        qiskit = qiskit_module()
        if not isinstance(circuit, qiskit.QuantumCircuit):
            raise TypeError(f"optimize takes a qiskit.QuantumCircuit or OpenQASM 2 text, not {type(circuit).__name__}")
        qiskit_circuit = circuit
    if not isinstance(time_limit, (int, float)) or isinstance(time_limit, bool) or not time_limit >= 0:
        raise ValueError(f"time_limit must be a nonnegative number of seconds, not {time_limit!r}")
    if max_rewrites is not None and (not isinstance(max_rewrites, int) or max_rewrites < 0):
        raise ValueError(f"max_rewrites must be a nonnegative integer, not {max_rewrites!r}")
    flat = _circuits.read(qiskit_circuit, define_gates)
    weights = _costs.gate_costs(cost)
    rule_set = _rules.rule_set(rules, flat.gates(), define_gates)
    rule_gates = rule_set.gates()
    if flat.gates() and not flat.gates() & set(rule_gates):
        raise ValueError("the rule set shares no gate with the circuit (rule set: "
                         f"{' '.join(sorted(str(g) for g in rule_gates))}; circuit: "
                         f"{' '.join(sorted(str(g) for g in flat.gates()))})")
    run_seed = secrets.randbits(64) if seed is None else seed
    phase_gates = _phase_gates(flat, rule_gates)
    cx = builtin("cx")
    use_cx = cx in rule_gates
    swap_cost = 0 if output_permutation else 3 * weights[_optimize.gate_id(cx)] if use_cx else weights[
        _optimize.gate_id(builtin("swap"))]
    result = _optimize.optimize(flat.nqubits, flat.ops, flat.qubits, rule_set, weights, 1, swap_cost,
                                float(time_limit),
                                2**64 - 1 if max_rewrites is None else max_rewrites, run_seed % 2**64, True,
                                phase_gates, progress)
    ops, qubits, wire_map = result["ops"], result["qubits"], result["wire_map"]
    if not output_permutation:
        extra_ops, extra_qubits = _swap_network(wire_map, use_cx)
        ops, qubits, wire_map = ops + extra_ops, qubits + extra_qubits, list(range(flat.nqubits))
    verdict = _check.check(flat, ops, qubits, wire_map, run_seed % 2**32)
    if verdict == "unequal":
        from .. import InternalFailure

        raise InternalFailure("the optimized circuit differs from its input on a random state")
    if log is not None:
        _write_log(log, rule_set, result["log"])
    out = _circuits.write(flat, ops, qubits)
    return Outcome(_circuits.dumps(out) if is_text else out, wire_map, _kind_counts(flat.ops), _kind_counts(ops),
                   time.monotonic() - started, result["rewrites"], result["interrupted"], verdict)


def _write_log(path: str | os.PathLike[str], rule_set: Any, steps: list[tuple[int, list[int]]]) -> None:
    with open(path, "w", encoding="utf-8") as file:
        file.write(json.dumps({"format": LOG_FORMAT, "rules": len(rule_set)}) + "\n")
        for k, (rule, nodes) in enumerate(steps):
            if rule == _optimize.ROTATION_MERGING:
                entry: dict[str, Any] = {"step": k, "pass": "rotation merging"}
            else:
                source, target, wire_map = rule_set.describe(rule)
                entry = {"step": k, "rule": rule, "nodes": nodes, "source": source, "target": target,
                         "wire_map": wire_map}
            file.write(json.dumps(entry) + "\n")


def replay(circuit: Any, rules: Any, log: str | os.PathLike[str], *, define_gates: bool = False) -> Any:
    """Applies the rewrites of a log written by `eqvora.optimize` to its input, with the same rules: the result
    before its wire map is undone, as the pair (circuit, wire map). A node is a gate of the DAG the search
    works on: the input's gate k is node 2·nqubits + 1 + k, and a rewrite's new gates take the ids its
    predecessors freed (last freed first), then new ones."""
    is_text = isinstance(circuit, str)
    flat = _circuits.read(_circuits.parse_qasm(circuit) if is_text else circuit, define_gates)
    rule_set = _rules.rule_set(rules, flat.gates(), define_gates)
    steps = []
    with open(log, encoding="utf-8") as file:
        header = json.loads(file.readline() or "{}")
        if header.get("format") != LOG_FORMAT:
            raise ValueError(f"{os.fspath(log)}: not a rewrite log")
        for line in file:
            entry = json.loads(line)
            steps.append((_optimize.ROTATION_MERGING, []) if "pass" in entry else (entry["rule"], entry["nodes"]))
    phase_gates = _phase_gates(flat, rule_set.gates())
    result = _optimize.replay(flat.nqubits, flat.ops, flat.qubits, rule_set, steps, phase_gates)
    out = _circuits.write(flat, result["ops"], result["qubits"])
    return (_circuits.dumps(out) if is_text else out), result["wire_map"]
