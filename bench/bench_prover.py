"""Wall-clock timing of the identity prover on fixed workloads, with one and with two worker threads.

Each workload runs in a fresh interpreter per thread count (the pool size is read once per process, from
EQVORA_NUM_THREADS). Run from the repository root:

    PYTHONPATH=python .venv/bin/python bench/bench_prover.py
"""

import json
import os
import statistics
import subprocess
import sys
import time

REPEATS = 3

WORKLOAD = r"""
import contextlib, io, json, statistics, sys, time
from eqvora import Evaluator, Gate, IdentityProver, RawECCs

g = Gate.from_name
name, repeats = sys.argv[1], int(sys.argv[2])
quiet = contextlib.redirect_stdout(io.StringIO())


def collection(nqubits, gates, size):
    with quiet:
        return RawECCs.generate(Evaluator(nqubits), [g(n) for n in gates], size).simplify().filter_single()


def identities(eccs):
    return sorted(set(triple[0] for triple in eccs.to_identity_circuits()))


def timed(fn):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


if name == "build 3q h,cx,t n4":
    eccs = collection(3, ["h", "cx", "t"], 4)
elif name == "build 2q h,cx,t,s n5":
    eccs = collection(2, ["h", "cx", "t", "s"], 5)
if name.startswith("build"):
    count = len(identities(eccs))
    with quiet:
        seconds, prover = timed(lambda: IdentityProver.build_from_eccs(eccs))
    assumptions = len(prover.get_assumed())
else:
    eccs = collection(2, ["h", "cx", "t", "s"], 5)
    with quiet:
        prover = IdentityProver.build_from_eccs(eccs)
    targets = identities(eccs)
    count = len(targets)
    seconds, unproved = timed(lambda: [prover.prove_identity(t, 3, 100000) for t in targets])
    assumptions = len(prover.get_assumed())
print(json.dumps({"seconds": seconds, "identities": count, "assumptions": assumptions}))
"""

WORKLOADS = ["build 3q h,cx,t n4", "build 2q h,cx,t,s n5", "prove_identity 2q h,cx,t,s n5 class identities"]


def run(name, threads):
    env = dict(os.environ, EQVORA_NUM_THREADS=str(threads))
    out = subprocess.run(
        [sys.executable, "-c", WORKLOAD, name, str(REPEATS)], env=env, check=True, capture_output=True, text=True
    ).stdout
    return json.loads(out.strip().splitlines()[-1])


def main():
    print(f"{'workload':<48} {'threads':>7} {'wall s':>8} {'ids/s':>9} {'assumed':>7} {'speedup':>7}")
    for name in WORKLOADS:
        single = None
        for threads in (1, 2):
            r = run(name, threads)
            single = single or r["seconds"]
            rate = r["identities"] / r["seconds"]
            print(
                f"{name:<48} {threads:>7} {r['seconds']:>8.3f} {rate:>9.1f} {r['assumptions']:>7} "
                f"{single / r['seconds']:>7.2f}"
            )
    print(f"(median of {REPEATS} runs per row; load average {os.getloadavg()[0]:.2f})")


if __name__ == "__main__":
    main()
