"""Wall-clock timing of the identity prover on fixed workloads, with one and with two worker threads.

Each workload runs in a fresh interpreter per thread count (the pool size is read once per process, from
EQVORA_NUM_THREADS). Run from the repository root:

    PYTHONPATH=python .venv/bin/python bench/bench_prover.py

The second table is `build_from_eccs` on {h, cx, t} collections on three qubits: up to 6 instructions
from the stored bench/data/h_cx_t_3q_6.eccs, and, with EQVORA_BENCH_LARGE=1, up to 7 and 8 instructions
generated with a seeded evaluator (minutes per row). The third is `prove_identity` and `export_proof` of
every class identity of the stored collection, on the prover built from it. Beside each figure stands the
one measured on this 2-core machine before the prover's speed work (a dash where none was taken). With
EQVORA_BENCH_CALLGRIND=1 and valgrind installed, it also counts the instructions of one 6-instruction build
run by build-bench/eqvora_prover_build under callgrind (a few minutes).
"""

import os
import shutil
import subprocess

from workloads import run_workload

REPEATS = 3

WORKLOAD = r"""
import contextlib, io, json, statistics, sys, time
from eqvora import Evaluator, Gate, IdentityProver, RawECCs

g = Gate.from_name
name, repeats = sys.argv[1], int(sys.argv[2])
quiet = contextlib.redirect_stdout(io.StringIO())


def collection(nqubits, gates, size):
    with quiet:
        return RawECCs.generate(Evaluator.seeded(nqubits, 1), [g(n) for n in gates], size).simplify().filter_single()


def identities(eccs):
    return sorted(set(triple[0] for triple in eccs.to_identity_circuits()))


def timed(fn):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


if name.startswith("table"):
    size = int(name.split()[-1])
    start = time.perf_counter()
    if size == 6:
        from eqvora import ECCs
        eccs, search = ECCs.from_postcard("bench/data/h_cx_t_3q_6.eccs"), None
    else:
        eccs = collection(3, ["h", "cx", "t"], size)
        search = time.perf_counter() - start
    with quiet:
        seconds, prover = timed(lambda: IdentityProver.build_from_eccs(eccs))
    print(json.dumps({"seconds": seconds, "classes": len(eccs), "search": search,
                      "assumptions": len(prover.get_assumed())}))
    sys.exit()
if name == "prove and export":
    from eqvora import ECCs
    eccs = ECCs.from_postcard("bench/data/h_cx_t_3q_6.eccs")
    with quiet:
        prover = IdentityProver.build_from_eccs(eccs)
    targets = identities(eccs)
    prove, _ = timed(lambda: [prover.prove_identity(t, 3, 100000) for t in targets])
    with quiet:
        export, proofs = timed(lambda: [prover.export_proof(t, 3, 100000) for t in targets])
    print(json.dumps({"prove": prove, "export": export, "identities": len(targets),
                      "entries": sum(len(p.raw) for p in proofs if p is not None)}))
    sys.exit()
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

# Measured on this machine before the prover's speed work: build_from_eccs seconds at (1, 2) threads per
# collection size, the prove and export seconds of the stored collection's identities, and the
# instructions of one 6-instruction build.
BEFORE_BUILD = {6: (20.3, 12.0), 7: (35.7, None), 8: (112.0, None)}
BEFORE_PROVE_EXPORT = {1: (0.83, 10.28), 2: (0.64, 7.94)}
BEFORE_INSTRUCTIONS = 155_184_926_893


def run(name, threads):
    return run_workload(WORKLOAD, name, threads, REPEATS)


def before(value):
    return "-" if value is None else f"{value:.1f}"


def table():
    sizes = [6, 7, 8] if os.environ.get("EQVORA_BENCH_LARGE") == "1" else [6]
    print("\nbuild_from_eccs on {h, cx, t}, 3 qubits (median of %d runs; 7 and 8 need EQVORA_BENCH_LARGE=1)" % REPEATS)
    print(f"{'up to':>5} {'classes':>8} {'search s':>9} {'1 thread s':>11} {'before':>7} {'2 threads s':>12} "
          f"{'before':>7} {'speedup':>7} {'assumed':>7}")
    for size in sizes:
        one, two = (run(f"table {size}", threads) for threads in (1, 2))
        search = "stored" if one["search"] is None else f"{one['search']:.2f}"
        was_one, was_two = BEFORE_BUILD[size]
        print(
            f"{size:>5} {one['classes']:>8} {search:>9} {one['seconds']:>11.2f} {before(was_one):>7} "
            f"{two['seconds']:>12.2f} {before(was_two):>7} {one['seconds'] / two['seconds']:>7.2f} "
            f"{one['assumptions']:>7}"
        )


def prove_and_export():
    print("\nprove_identity and export_proof of every class identity of the stored 6-instruction collection")
    print(f"{'threads':>7} {'identities':>10} {'prove s':>8} {'before':>7} {'export s':>9} {'before':>7} {'entries':>8}")
    for threads in (1, 2):
        r = run("prove and export", threads)
        was_prove, was_export = BEFORE_PROVE_EXPORT[threads]
        print(f"{threads:>7} {r['identities']:>10} {r['prove']:>8.2f} {was_prove:>7.2f} {r['export']:>9.2f} "
              f"{was_export:>7.2f} {r['entries']:>8}")


def callgrind():
    driver, collection = "build-bench/eqvora_prover_build", "bench/data/h_cx_t_3q_6.eccs"
    recipe = f"EQVORA_NUM_THREADS=1 valgrind --tool=callgrind --callgrind-out-file=/dev/null {driver} {collection}"
    if os.environ.get("EQVORA_BENCH_CALLGRIND") != "1" or shutil.which("valgrind") is None:
        print(f"\ninstructions of one 6-instruction build (EQVORA_BENCH_CALLGRIND=1): {recipe}")
        return
    env = dict(os.environ, EQVORA_NUM_THREADS="1")
    err = subprocess.run(recipe.split()[1:], env=env, check=True, capture_output=True, text=True).stderr
    collected = next(line for line in err.splitlines() if "Collected" in line).split(":")[-1].strip()
    print(f"\ninstructions of one 6-instruction build, one thread (callgrind): {int(collected):,} "
          f"(before: {BEFORE_INSTRUCTIONS:,})")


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
    table()
    prove_and_export()
    callgrind()


if __name__ == "__main__":
    main()
