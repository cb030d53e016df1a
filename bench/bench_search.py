"""Search workloads: wall time of the search and of its simplification, circuits evaluated per second,
classes, stored circuits and memory.

Each measurement runs in a fresh interpreter, so that its peak resident size is its own and so that the
worker count (EQVORA_NUM_THREADS, read once per process) can differ between runs; a small search first
builds what a process builds once (tables, worker threads). The search's progress lines are discarded;
the report goes to standard output.

    PYTHONPATH=python python bench/bench_search.py [--repeat N] [--threads 1,2] [--case NAME ...]
"""

import argparse
import ctypes
import json
import os
import resource
import statistics
import subprocess
import sys
import time

CASES = {
    "n3-h-cx-t-k4": (3, ["h", "cx", "t"], 4),
    "n3-h-cx-t-k5": (3, ["h", "cx", "t"], 5),
    "n3-h-cx-t-k6": (3, ["h", "cx", "t"], 6),
    "n2-h-cx-t-s-k6": (2, ["h", "cx", "t", "s"], 6),
    "n3-h-cx-t-k8": (3, ["h", "cx", "t"], 8),
    "n2-h-cx-t-k12": (2, ["h", "cx", "t"], 12),
}


MALLINFO2_FIELDS = "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in MALLINFO2_FIELDS]


def heap_in_use():
    """Bytes handed out by malloc (small blocks plus mapped ones), or None without glibc's mallinfo2."""
    try:
        libc = ctypes.CDLL(None)
        mallinfo2 = libc.mallinfo2
    except (OSError, AttributeError):
        return None
    mallinfo2.restype = MallInfo2
    info = mallinfo2()
    return info.uordblks + info.hblkhd


def placed_instruction_count(gates, nqubits):
    """How many instructions the gate-set front end places: gates plus missing adjoints, on every qubit or
    every ordered pair of distinct qubits."""
    listed = list(gates)
    for gate in gates:
        if gate.adjoint() not in listed:
            listed.append(gate.adjoint())
    return sum(nqubits if gate.nqargs == 1 else nqubits * (nqubits - 1) for gate in listed)


def run_one(case):
    """Runs one search in this interpreter and prints its figures as one JSON line."""
    import eqvora

    nqubits, names, max_size = CASES[case]
    gates = [eqvora.Gate.from_name(name) for name in names]
    evaluator = eqvora.Evaluator(nqubits)
    sys.stdout.flush()
    saved = os.dup(1)
    sink = os.open(os.devnull, os.O_WRONLY)
    os.dup2(sink, 1)
    # Once-per-process costs stay out of the figures: the core's tables and the worker threads.
    eqvora.RawECCs.generate(eqvora.Evaluator(nqubits), gates, 2)
    heap_before = heap_in_use()
    rss_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    try:
        start = time.perf_counter()
        raw = eqvora.RawECCs.generate(evaluator, gates, max_size)
        seconds = time.perf_counter() - start
        heap_after = heap_in_use()
        maxrss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    finally:
        os.dup2(saved, 1)
        os.close(saved)
        os.close(sink)
    start = time.perf_counter()
    eccs = raw.simplify()
    simplify_seconds = time.perf_counter() - start
    circuit_lists = [ecc.circuits() for ecc in eccs.to_list()]
    # A class's first circuit carries no swaps and is as long as its founder; the founders shorter than
    # max_size (the empty circuit included) are the explored circuits, each extended by every instruction.
    explored = max(1, sum(1 for lists in circuit_lists if len(lists[0]) < max_size))
    result = {
        "seconds": seconds,
        "simplify_seconds": simplify_seconds,
        "circs": explored * placed_instruction_count(gates, nqubits),
        "classes": len(circuit_lists),
        "stored": sum(len(lists) for lists in circuit_lists),
        "rss_before_kib": rss_before,
        "maxrss_kib": maxrss,
        "heap_bytes": None if heap_before is None else heap_after - heap_before,
    }
    print(json.dumps(result))


def measure(case, threads):
    env = dict(os.environ, EQVORA_NUM_THREADS=str(threads))
    command = [sys.executable, __file__, "--run-one", case]
    out = subprocess.run(command, env=env, check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def report(case, threads, runs, reference_seconds):
    """Prints one row; returns the median time of search and simplification."""
    seconds = statistics.median(r["seconds"] for r in runs)
    simplify_seconds = statistics.median(r["simplify_seconds"] for r in runs)
    total = statistics.median(r["seconds"] + r["simplify_seconds"] for r in runs)
    first = runs[0]
    for r in runs[1:]:
        # Evaluators are drawn afresh per run; counts may differ only by rounding accidents.
        if (r["classes"], r["stored"]) != (first["classes"], first["stored"]):
            print(f"  note: run counts differ: {r['classes']} classes, {r['stored']} stored", file=sys.stderr)
    mib = lambda key: statistics.median(r[key] for r in runs) / 1024
    if first["heap_bytes"] is None:
        per_circuit = per_class = "n/a"
    else:
        heap = statistics.median(r["heap_bytes"] for r in runs)
        per_circuit, per_class = f"{heap / first['stored']:.1f}", f"{heap / first['classes']:.1f}"
    speedup = (reference_seconds or total) / total
    each = ", ".join(f"{r['seconds']:.3f}+{r['simplify_seconds']:.3f}" for r in runs)
    print(f"{case:16} {threads:>3} {seconds:9.3f} {simplify_seconds:9.3f} {speedup:6.2f} {first['circs'] / seconds:11.0f} "
          f"{first['circs']:9} {first['classes']:8} {first['stored']:8} {mib('rss_before_kib'):6.1f} "
          f"{mib('maxrss_kib'):6.1f} {per_circuit:>7} {per_class:>7}   ({each})")
    sys.stdout.flush()
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--run-one", metavar="CASE", choices=CASES, help=argparse.SUPPRESS)
    parser.add_argument("--repeat", type=int, default=3, help="runs per measurement (median shown)")
    parser.add_argument("--threads", default="1,2", help="comma-separated EQVORA_NUM_THREADS values")
    parser.add_argument("--case", action="append", choices=CASES, help="a workload (default: all)")
    args = parser.parse_args()
    if args.run_one:
        run_one(args.run_one)
        return
    print("generate(Evaluator(n), gates, k), then simplify(), per worker count: median wall time of the search")
    print("and of the simplification, speed-up of both over the first worker count, circuits evaluated per")
    print("second, peak resident MiB before and after the search, and heap bytes in use after the search per")
    print("stored circuit and per class")
    print(f"{'case':16} {'thr':>3} {'search':>9} {'simplify':>9} {'speed':>6} {'circs/s':>11} {'circs':>9} {'classes':>8} "
          f"{'stored':>8} {'rss0':>6} {'rss':>6} {'B/circ':>7} {'B/class':>7}   (each run)")
    for case in args.case or CASES:
        reference = None
        for threads in (int(t) for t in args.threads.split(",")):
            seconds = report(case, threads, [measure(case, threads) for _ in range(args.repeat)], reference)
            reference = reference or seconds


if __name__ == "__main__":
    main()
