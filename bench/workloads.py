"""The fresh interpreter a benchmark's workload runs in: the worker pool reads its size once per process."""

import json
import os
import subprocess
import sys


def run_workload(workload, name, threads, repeats):
    """Runs the Python source `workload` with the arguments `name` and `repeats`, on `threads` worker threads
    (EQVORA_NUM_THREADS), and returns the JSON object it prints last."""
    env = dict(os.environ, EQVORA_NUM_THREADS=str(threads))
    out = subprocess.run(
        [sys.executable, "-c", workload, name, str(repeats)], env=env, check=True, capture_output=True, text=True
    ).stdout
    return json.loads(out.strip().splitlines()[-1])
