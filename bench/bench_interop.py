"""The reading side of the interop rooms: peak memory of `ECCs.from_quartz` per byte of the file, and the
time of `import eqvora`. Each figure comes from a fresh interpreter. Run from the repository root:

    PYTHONPATH=python .venv/bin/python bench/bench_interop.py

Memory: the rise of the process's peak resident size (VmHWM) while reading, divided by the file's size, on
Quartz's own {h, cx, t, tdg} (3, 6) ECC set from the shared fixtures (1.8 MB, when present) and on a
29 MB file of its classes sixteen times over under other keys; the goal is at most 16 bytes per file byte.

Import: the cumulative time of the package ``eqvora`` as ``python -X importtime -c "import eqvora"`` reports
it, the least of 15 fresh interpreters (the least is the figure least disturbed by other work on the
machine), and the median; the goal is under 50 ms, NumPy and the converters loaded on first use only.
"""

import json
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

# The shared fixtures sit beside the checkout, or beside the folder of work trees that holds it.
QUARTZ_OWN = next((folder / "shared" / "fixtures" / "quartz" / "quartz_own_h_cx_t_tdg_3_6.json"
                   for folder in Path(__file__).resolve().parents[2:]
                   if (folder / "shared" / "fixtures" / "quartz").is_dir()), Path("quartz_own_h_cx_t_tdg_3_6.json"))
BYTES_PER_BYTE_GOAL = 16
IMPORT_GOAL_MS = 50
IMPORT_RUNS = 15

READ = r"""
import os, sys, time
import numpy, json  # imported before the baseline: they are no part of the file's cost
import eqvora

def resident(field):
    for line in open("/proc/self/status"):
        if line.startswith(field):
            return int(line.split()[1]) * 1024

eqvora.ECCs.from_circuits([])
before = resident("VmRSS")
start = time.perf_counter()
eccs = eqvora.ECCs.from_quartz(sys.argv[1])
print(resident("VmHWM") - before, time.perf_counter() - start, len(eccs))
"""


def read_memory(path: Path) -> None:
    out = subprocess.run([sys.executable, "-c", READ, str(path)], check=True, capture_output=True, text=True)
    rise, seconds, classes = out.stdout.split()
    size = path.stat().st_size
    print(f"{path.name:<34} {size / 1e6:6.1f} MB  {int(classes):6d} classes  {float(seconds):6.1f} s  "
          f"peak RSS rise {int(rise) / size:5.1f} B per file byte (goal <= {BYTES_PER_BYTE_GOAL})")


def import_milliseconds() -> float:
    out = subprocess.run([sys.executable, "-X", "importtime", "-c", "import eqvora"], check=True,
                         capture_output=True, text=True)
    package = next(line for line in out.stderr.splitlines() if line.rstrip().endswith("| eqvora"))
    return int(package.split("|")[1]) / 1000


def main() -> None:
    times = [import_milliseconds() for _ in range(IMPORT_RUNS)]
    print(f"import eqvora: least {min(times):.1f} ms, median {statistics.median(times):.1f} ms of {IMPORT_RUNS} "
          f"(goal < {IMPORT_GOAL_MS} ms)")
    if not QUARTZ_OWN.exists():
        print(f"{QUARTZ_OWN} is missing: no Quartz reading figures")
        return
    print("ECCs.from_quartz")
    read_memory(QUARTZ_OWN)
    meta, classes = json.loads(QUARTZ_OWN.read_text())
    with tempfile.TemporaryDirectory() as folder:
        big = Path(folder) / "quartz_own_x16.json"
        big.write_text(json.dumps([meta, {f"{key}x{k}": c for k in range(16) for key, c in classes.items()}]))
        read_memory(big)


if __name__ == "__main__":
    main()
