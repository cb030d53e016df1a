"""`make demo`: the main job on a built-in default, run through the command line.

Generates the equivalence classes of {h, cx, t} on three qubits up to four instructions, writes the collection
and its Quartz JSON export into out/, re-checks the collection, builds the identity prover from it (also written
into out/), lists its first assumptions and prints the proof of one identity: h t h on the target of a cx
commutes with it.
"""

from __future__ import annotations

import os
import shlex
import sys
from collections.abc import Sequence

from . import cli

DEFAULT_OUT_DIR = "out"


def demo_commands(out_dir: str) -> list[list[str]]:
    """The command lines of the demo, writing into `out_dir`."""
    collection = os.path.join(out_dir, "h_cx_t.eccs")
    prover = os.path.join(out_dir, "h_cx_t.prover")
    return [
        ["generate", "h,cx,t", "--qubits", "3", "--max-size", "4", "--out", collection,
         "--quartz", os.path.join(out_dir, "h_cx_t.json")],
        ["check", collection],
        ["prove", collection, "--out", prover, "--show-assumptions", "5"],
        ["proof", prover, "cx(0, 1) h(1) t(1) h(1) cx(0, 1) h(1) tdg(1) h(1)"],
    ]


def main(argv: Sequence[str] | None = None) -> int:
    args = sys.argv[1:] if argv is None else argv
    for command in demo_commands(args[0] if args else DEFAULT_OUT_DIR):
        print(f"$ eqvora {shlex.join(command)}", flush=True)
        status = cli.main(command)
        if status != 0:
            return status
        print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
