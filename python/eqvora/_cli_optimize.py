"""`eqvora optimize`: an OpenQASM 2 circuit made smaller by a rule set, written as OpenQASM 2 to a file or
standard output, with a summary line on standard error."""

from __future__ import annotations

import argparse
import os
import sys
from typing import Any

from ._cli_args import bounded_int
from ._cli_errors import EXIT_OK, CliError, describe, native_step
from ._cli_files import check_writable
from .status_line import StatusLine

EXIT_INTERRUPTED = 130
MAX_U64 = 2**64 - 1
DEFAULT_TIME = 60.0


def _seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"invalid number of seconds: '{text}'") from None
    if not value >= 0 or value == float("inf"):
        raise argparse.ArgumentTypeError(f"the time must be a finite number of seconds, at least 0, not {text}")
    return value


def add_parser(commands: Any) -> None:
    optimize = commands.add_parser(
        "optimize", help="make a circuit smaller with a rule set",
        description="Rewrite an OpenQASM 2 circuit with the exact rules of a rule set to lower its cost, and "
                    "write the result as OpenQASM 2. A summary line (gates before and after, per gate type, "
                    "time, the check of the result on a random state) goes to standard error. Ctrl-C ends the "
                    "search with the best circuit so far, which is written (exit status 130).")
    optimize.add_argument("input", metavar="IN.qasm", help="the OpenQASM 2 circuit")
    optimize.add_argument("--rules", metavar="PATH",
                          help="collection file (.eccs) or Quartz JSON (.json) to take the rules from (default: "
                               "the classes of up to 6 gates on 3 qubits over the circuit's gates, made once and "
                               "cached)")
    optimize.add_argument("--cost", choices=("gates", "cx", "t"), default="gates",
                          help="what to lower: all gates (default), two-qubit gates, or t and tdg gates")
    optimize.add_argument("--time", metavar="SECONDS", type=_seconds, default=DEFAULT_TIME,
                          help=f"time budget of the search (default {DEFAULT_TIME:g})")
    optimize.add_argument("--max-rewrites", metavar="N", type=bounded_int(0, MAX_U64),
                          help="work budget: stop after N rewrites (with --seed, the run is reproducible)")
    optimize.add_argument("--seed", metavar="S", type=bounded_int(0, MAX_U64),
                          help="seed of the search (default: fresh randomness)")
    optimize.add_argument("--out", metavar="OUT.qasm", help="file to write the result to (default: standard output)")
    optimize.add_argument("--log", metavar="PATH", help="write the rewrites, one JSON line each, to replay them")
    optimize.add_argument("--output-permutation", action="store_true",
                          help="leave the wires permuted and report the wire map on standard error instead of "
                               "undoing it with swaps")
    optimize.add_argument("--define-gates", action="store_true",
                          help="register the phase gates of the circuit or of a Quartz ECC set that are not "
                               "registered")
    optimize.set_defaults(run=run)


def run(args: argparse.Namespace) -> int:
    from .optimizer import run as optimize_run

    for path in (args.out, args.log):
        if path is not None:
            check_writable(path)
    text = _read_text(args.input)
    progress = None
    line = StatusLine(sys.stderr)
    if sys.stderr.isatty():
        def progress(best: int, rewrites: int, seconds: float) -> None:
            rate = rewrites / seconds if seconds > 0 else 0.0
            line.show(f"optimizing: best cost {best:,}, {rewrites:,} rewrites ({rate:,.0f}/s), {seconds:.1f} s")

    with line:
        outcome = native_step(
            f"cannot optimize {args.input}",
            lambda: optimize_run(text, args.rules, cost=args.cost, time_limit=args.time, seed=args.seed,
                                 output_permutation=args.output_permutation, max_rewrites=args.max_rewrites,
                                 define_gates=args.define_gates, log=args.log, progress=progress))
    if args.out is None:
        sys.stdout.write(outcome.circuit)
    else:
        native_step(f"cannot write {args.out}", lambda: _write_text(args.out, outcome.circuit))
    print(summary(outcome), file=sys.stderr)
    if args.output_permutation:
        print(f"wire map: {' '.join(str(q) for q in outcome.wire_map)}", file=sys.stderr)
    return EXIT_INTERRUPTED if outcome.interrupted else EXIT_OK


def summary(outcome: Any) -> str:
    """"gates 58 → 40 (cx 28 → 20, h 8 → 8, ...), 10.0 s, 1,234 rewrites, check: equal"."""
    kinds = sorted(set(outcome.before) | set(outcome.after))
    per_kind = ", ".join(f"{k} {outcome.before.get(k, 0)} → {outcome.after.get(k, 0)}" for k in kinds)
    ended = ", interrupted: best so far" if outcome.interrupted else ""
    return (f"gates {sum(outcome.before.values())} → {sum(outcome.after.values())} ({per_kind}), "
            f"{outcome.seconds:.1f} s, {outcome.rewrites:,} rewrites{ended}, check: {outcome.check}")


def _read_text(path: str) -> str:
    if os.path.isdir(path):
        raise CliError(f"cannot read OpenQASM file {path}: it is a directory")
    try:
        with open(path, encoding="utf-8") as file:
            return file.read()
    except (OSError, UnicodeDecodeError) as error:
        raise CliError(f"cannot read OpenQASM file {path}: {describe(error)}") from None


def _write_text(path: str, text: str) -> None:
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
