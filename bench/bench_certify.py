"""Wall-clock timing of exact certification against the work it certifies, with one and with two worker
threads.

Each workload runs in a fresh interpreter per thread count (the pool size is read once per process, from
EQVORA_NUM_THREADS). Run from the repository root:

    PYTHONPATH=python .venv/bin/python bench/bench_certify.py

The first table generates {h, cx, t} collections (generate + simplify, with a seeded evaluator) and then
certifies every class with `ECCs.certify`; the goal is a certification no slower than the generation. The
per-circuit figure is the certification's thread-seconds divided by the circuits of the classes of two or
more circuits (a class of one circuit is certified without work); the fingerprint of the evaluator costs
about 0.3 µs per circuit at three qubits. The second table exports the proof of every class identity of the
stored bench/data/h_cx_t_3q_6.eccs and replays each with `Proof.verify`. The bit length of the largest
coefficient met is the counter of BM_certify_circuit in `make bench`'s C++ benchmarks.
"""

import os

from workloads import run_workload

REPEATS = 3

WORKLOAD = r"""
import contextlib, io, json, statistics, sys, time
from eqvora import ECCs, Evaluator, Gate, IdentityProver, RawECCs

name, repeats = sys.argv[1], int(sys.argv[2])
quiet = contextlib.redirect_stdout(io.StringIO())


def timed(fn):
    times, result = [], None
    for _ in range(repeats):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


if name == "proofs":
    eccs = ECCs.from_postcard("bench/data/h_cx_t_3q_6.eccs")
    with quiet:
        prover = IdentityProver.build_from_eccs(eccs)
    targets = sorted(set(triple[0] for triple in eccs.to_identity_circuits()))
    with quiet:
        export, proofs = timed(lambda: [prover.export_proof(t, 3, 100000) for t in targets])
    proofs = [p for p in proofs if p is not None]
    verify, _ = timed(lambda: [p.verify(prover) for p in proofs])
    print(json.dumps({"export": export, "verify": verify, "proofs": len(proofs),
                      "entries": sum(len(p) for p in proofs)}))
    sys.exit()

nqubits, max_size = (int(x) for x in name.split())
gates = [Gate.from_name(n) for n in ("h", "cx", "t")]
with quiet:
    generate, eccs = timed(lambda: RawECCs.generate(Evaluator.seeded(nqubits, 1), gates, max_size).simplify())
certify, outcome = timed(eccs.certify)
classes, with_two, circuits = len(eccs), *eccs._circuit_counts()
print(json.dumps({"generate": generate, "certify": certify, "with_two": with_two,
                  "circuits": circuits - (classes - with_two), "certified": len(outcome.certified),
                  "refuted": len(outcome.refuted), "not_certifiable": len(outcome.not_certifiable)}))
"""

COLLECTIONS = [(3, 8), (5, 6)]


def run(name, threads):
    return run_workload(WORKLOAD, name, threads, REPEATS)


def collections():
    print("ECCs.certify of {h, cx, t} collections against their generation (median of %d runs)" % REPEATS)
    print(f"{'qubits':>6} {'size':>4} {'threads':>7} {'2+ classes':>10} {'circuits':>9} {'generate s':>10} "
          f"{'certify s':>9} {'ratio':>6} {'µs/circuit':>10} {'refuted':>7}")
    for nqubits, max_size in COLLECTIONS:
        for threads in (1, 2):
            r = run(f"{nqubits} {max_size}", threads)
            per_circuit = r["certify"] * threads / r["circuits"] * 1e6
            print(f"{nqubits:>6} {max_size:>4} {threads:>7} {r['with_two']:>10} {r['circuits']:>9} "
                  f"{r['generate']:>10.2f} {r['certify']:>9.3f} {r['certify'] / r['generate']:>6.2f} "
                  f"{per_circuit:>10.2f} {r['refuted'] + r['not_certifiable']:>7}")


def proofs():
    print("\nProof.verify of every class identity's proof of the stored 6-instruction collection")
    print(f"{'threads':>7} {'proofs':>6} {'entries':>7} {'export s':>8} {'verify s':>8} {'ratio':>6}")
    for threads in (1, 2):
        r = run("proofs", threads)
        print(f"{threads:>7} {r['proofs']:>6} {r['entries']:>7} {r['export']:>8.3f} {r['verify']:>8.3f} "
              f"{r['verify'] / r['export']:>6.2f}")


def main():
    collections()
    proofs()
    print(f"(load average {os.getloadavg()[0]:.2f})")


if __name__ == "__main__":
    main()
