"""`eqvora.optimize` on the Nam et al. benchmark circuits in bench/data/nam/, against the published anchors.

For each circuit and each time budget (seconds, EQVORA_BENCH_TIMES, default "10,60"; add 600 for the long
runs), one seeded run with the default rule set and the default cost (all gates). Counts are in Nam et al.'s
convention (their gate set {h, x, rz, cx}): a run of adjacent phase gates on one wire (t, tdg, s, sdg, z, rz)
is one rotation. Beside them: Nam et al.'s "heavy" count, Quartz's (24 hours on 26 cores), Quartz's optimizer
built on this machine with its own rules for 60 s, and Qiskit's transpile(optimization_level=3) to the same
basis, measured in the same run. Run from the repository root:

    PYTHONPATH=python .venv/bin/python bench/bench_optimize.py

The default rule set is made on first use (a few seconds) and cached, before any timed run.
"""

import math
import os
import sys
import time
from pathlib import Path

import qiskit

import eqvora
from eqvora.optimizer import run

DATA = Path(__file__).parent / "data" / "nam"
SEED = 1
PHASES = {"t", "tdg", "s", "sdg", "z", "rz", "p", "u1"}

# Circuit: (gates, Nam et al. heavy, Quartz 24 h on 26 cores, Quartz's optimizer for 60 s on this machine).
ANCHORS = {
    "tof_3": (45, 35, None, 45),
    "barenco_tof_3": (58, 40, 38, 51),
    "mod5_4": (63, 51, 26, None),
    "tof_4": (75, 55, None, None),
    "barenco_tof_4": (114, 72, None, None),
    "rc_adder_6": (200, 140, None, None),
    "gf2_4_mult": (243, 187, None, 221),
    "qcla_adder_10": (521, 399, None, None),
    "adder_8": (900, 606, None, None),
}


def nam_count(circuit):
    """Gates of a Qiskit circuit, each run of adjacent phase gates on one wire counted once."""
    last_was_phase = {}
    count = 0
    for instruction in circuit.data:
        qubits = [circuit.find_bit(q).index for q in instruction.qubits]
        phase = instruction.operation.name in PHASES
        if not (phase and last_was_phase.get(qubits[0])):
            count += 1
        for q in qubits:
            last_was_phase[q] = phase
    return count


def counts(circuit):
    names = [i.operation.name for i in circuit.data]
    return nam_count(circuit), names.count("t") + names.count("tdg"), names.count("cx")


def optimize_once(text, budget, target):
    """One run: the result's counts, the check, and the first progress report at or below `target` gates."""
    reached = []

    def progress(best, rewrites, seconds):
        if best <= target and not reached:
            reached.append(seconds)

    outcome = run(text, time_limit=budget, seed=SEED, progress=progress)
    circuit = qiskit.qasm2.loads(outcome.circuit)
    nam, t, cx = counts(circuit)
    if nam <= target and not reached:
        reached.append(outcome.seconds)
    return nam, t, cx, outcome.check, reached[0] if reached else None


def qiskit_count(text):
    circuit = qiskit.qasm2.loads(text)
    out = qiskit.transpile(circuit, basis_gates=["h", "x", "cx", "rz"], optimization_level=3, seed_transpiler=SEED)
    return nam_count(out)


def cell(value):
    return "–" if value is None else str(value)


def main():
    budgets = [float(b) for b in os.environ.get("EQVORA_BENCH_TIMES", "10,60").split(",")]
    print(f"eqvora {eqvora.__version__}, seed {SEED}, budgets {budgets} s, one thread", flush=True)
    # The default rule set is made (or read from the cache) before the timed runs.
    run((DATA / "tof_3.qasm").read_text(), time_limit=0, seed=SEED)
    header = ["circuit", "gates"] + [f"eqvora {b:g} s" for b in budgets] + [
        "T", "cx", "time to Nam", "check", "Nam heavy", "Quartz 24 h", "Quartz 60 s", "Qiskit O3"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    reductions = {b: [] for b in budgets}
    for name, (gates, nam, quartz, quartz_60) in ANCHORS.items():
        text = (DATA / f"{name}.qasm").read_text()
        results = [optimize_once(text, b, nam) for b in budgets]
        for b, result in zip(budgets, results):
            reductions[b].append(result[0] / gates)
        last = results[-1]
        reached = next((r[4] for r in results if r[4] is not None), None)
        row = [name, str(gates)] + [str(r[0]) for r in results] + [
            str(last[1]), str(last[2]), "–" if reached is None else f"{reached:.1f} s", last[3], str(nam),
            cell(quartz), cell(quartz_60), str(qiskit_count(text))]
        print("| " + " | ".join(row) + " |", flush=True)
    for b in budgets:
        ratios = reductions[b]
        geomean = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
        print(f"geometric-mean reduction at {b:g} s: {100 * (1 - geomean):.1f} %")


if __name__ == "__main__":
    sys.exit(main())
