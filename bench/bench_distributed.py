"""The sharded search on a local Ray instance against the single-process search: wall time, peak resident
memory of each process, the record bytes shuffled between shards per level, and the cost of the batch
history that rebuilds a lost shard (its bytes on the driver's disk, the seconds spent fetching them), for
{h, cx, t} on three qubits. Every run writes its collection file; the sharded files are checked byte for byte against the
single process's (one evaluator for all runs).

Ray's start is outside the timed figures (one instance serves every run); the actors' start, the levels
and the merge are inside. The report goes to standard output.

    PYTHONPATH=python python bench/bench_distributed.py [--sizes 6,7,8] [--shards 1,2,4] [--cpus 2]
"""

import argparse
import filecmp
import os
import pickle
import resource
import subprocess
import sys
import tempfile
import time

import eqvora

SINGLE = """
import pickle, resource, sys, time, eqvora
evaluator = pickle.loads(bytes.fromhex(sys.argv[1]))
gates = [eqvora.Gate.from_name(name) for name in ("h", "cx", "t")]
start = time.perf_counter()
eqvora.RawECCs.generate(evaluator, gates, int(sys.argv[2])).simplify().dump_postcard(sys.argv[3])
print(time.perf_counter() - start, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
"""


def single_process(evaluator, size, out):
    """(seconds, peak resident bytes) of the single-process search in a fresh interpreter."""
    result = subprocess.run([sys.executable, "-c", SINGLE, pickle.dumps(evaluator).hex(), str(size), out],
                            capture_output=True, text=True, check=True)
    seconds, rss = result.stdout.split()[-2:]
    return float(seconds), int(rss)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="6,7,8")
    parser.add_argument("--shards", default="1,2,4")
    parser.add_argument("--cpus", type=int, default=2, help="CPUs of the local Ray instance")
    args = parser.parse_args()

    import ray

    from eqvora.distributed import generate

    package_parent = os.path.dirname(os.path.dirname(os.path.abspath(eqvora.__file__)))
    ray.init(num_cpus=args.cpus, include_dashboard=False, configure_logging=False, log_to_driver=False,
             runtime_env={"env_vars": {"PYTHONPATH": package_parent}})
    evaluator = eqvora.Evaluator(3)
    gates = [eqvora.Gate.from_name(name) for name in ("h", "cx", "t")]
    with tempfile.TemporaryDirectory() as scratch:
        for size in map(int, args.sizes.split(",")):
            single_out = os.path.join(scratch, f"single{size}.eccs")
            seconds, rss = single_process(evaluator, size, single_out)
            print(f"size {size}: single process {seconds:.2f} s, peak {rss / 2**20:,.0f} MiB")
            for shards in map(int, args.shards.split(",")):
                out = os.path.join(scratch, f"sharded{size}.eccs")
                start = time.perf_counter()
                stats = generate(evaluator, gates, size, shards=shards, out=out, progress=False)
                wall = time.perf_counter() - start
                same = filecmp.cmp(single_out, out, shallow=False)
                peaks = ", ".join(f"{peak / 2**20:,.0f}" for peak in stats.shard_peak_rss)
                print(f"  {shards} shards: {wall:.2f} s ({wall / seconds:.1f}x; search {stats.search_seconds:.2f} s, "
                      f"merge {stats.merge_seconds:.2f} s), shard peaks [{peaks}] MiB "
                      f"(largest {max(stats.shard_peak_rss) / rss:.0%} of the single process), "
                      f"{'identical' if same else 'DIFFERENT'} file; batch history {stats.history_bytes / 2**20:,.1f} MiB "
                      f"({stats.history_bytes / stats.classes:,.0f} B per class), {stats.history_seconds:.2f} s")
                for level in stats.levels:
                    print(f"    level {level.level}: {level.founders:,} founders, {level.classes:,} classes, "
                          f"{level.shuffled_bytes / 1e6:,.2f} MB shuffled of {level.record_bytes / 1e6:,.2f} MB "
                          f"records, {level.seconds:.2f} s")
    ray.shutdown()
    driver_rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    print(f"driver peak {driver_rss / 2**20:,.0f} MiB")


if __name__ == "__main__":
    main()
