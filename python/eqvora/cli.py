"""The `eqvora` command: generate equivalence classes and re-check them.

Every subcommand is a thin layer over the public Python API. User errors (unknown gates, bad numbers,
unreadable files, texts that are no identity) end with one line on standard error and exit status 2.
"""

from __future__ import annotations

import argparse
import contextlib
import os
import sys
import time
from collections.abc import Callable, Iterator, Sequence
from typing import NoReturn, TypeVar

from . import InternalFailure
from .eqvora import ECCs, Evaluator, Gate, RawECCs

MAX_SEARCH_QUBITS = 5
MAX_U32 = 2**32 - 1
EXIT_OK, EXIT_NEGATIVE, EXIT_USAGE = 0, 1, 2

T = TypeVar("T")


class CliError(Exception):
    """A user error: reported as one line on standard error, with exit status 2."""


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> NoReturn:
        raise CliError(f"{message} (see '{self.prog} --help')")


def main(argv: Sequence[str] | None = None) -> int:
    """Runs the command line `argv` (default: the process's arguments) and returns the exit status."""
    try:
        args = build_parser().parse_args(argv)
        status: int = args.run(args)
        return status
    except CliError as error:
        sys.stdout.flush()
        print(f"eqvora: error: {error}", file=sys.stderr)
        return EXIT_USAGE
    except KeyboardInterrupt:
        print("eqvora: interrupted", file=sys.stderr)
        return 130


def build_parser() -> argparse.ArgumentParser:
    parser = _Parser(prog="eqvora", description="Find and prove equivalences between small quantum circuits.")
    quiet = _Parser(add_help=False)
    quiet.add_argument("-q", "--quiet", action="store_true",
                       help="hide the progress lines that the searches and the prover print")
    commands = parser.add_subparsers(title="commands", metavar="COMMAND", required=True)

    generate = commands.add_parser(
        "generate", parents=[quiet], help="generate the equivalence classes of a gate set",
        description="Generate the equivalence classes of all circuits over GATES up to a size, simplify them "
                    "and write them to a collection file.")
    generate.add_argument("gates", metavar="GATES", type=_gate_list,
                          help="comma-separated built-in gate names, e.g. h,cx,t or h,rz(pi/3) "
                               "(adjoints are added automatically)")
    generate.add_argument("--qubits", metavar="N", required=True, type=_bounded_int(1, MAX_SEARCH_QUBITS),
                          help=f"number of qubits, 1 to {MAX_SEARCH_QUBITS}")
    generate.add_argument("--max-size", metavar="K", required=True, type=_bounded_int(0, MAX_U32),
                          help="largest number of instructions of a circuit")
    generate.add_argument("--naive", action="store_true",
                          help="use the exhaustive search instead of the permutation-reduced one")
    generate.add_argument("--out", metavar="PATH", required=True, help="collection file to write")
    generate.add_argument("--quartz", metavar="PATH", help="also write the classes as Quartz JSON")
    generate.set_defaults(run=_generate)

    check = commands.add_parser(
        "check", help="re-check a collection file under fresh random states",
        description="Re-check every class of a collection file under fresh random states. Exit status 1 "
                    "when a class fails.")
    check.add_argument("path", metavar="PATH", help="collection file written by 'eqvora generate'")
    check.set_defaults(run=_check)

    return parser


def _generate(args: argparse.Namespace) -> int:
    search = RawECCs.generate_naive if args.naive else RawECCs.generate
    start = time.perf_counter()
    with _progress_output(args.quiet):
        eccs = search(Evaluator(args.qubits), [gate for _, gate in args.gates], args.max_size).simplify()
    elapsed = time.perf_counter() - start
    _write(args.out, eccs.dump_postcard)
    if args.quartz:
        _write(args.quartz, eccs.dump_quartz)
    circuits = sum(len(ecc.circuits()) for ecc in eccs.to_list())
    kind = "exhaustive" if args.naive else "permutation-reduced"
    print(f"generated {', '.join(name for name, _ in args.gates)} on {_count(args.qubits, 'qubit')}, "
          f"up to {_count(args.max_size, 'instruction')} ({kind} search)")
    _table([("classes", len(eccs)),
            ("with 2+ circuits", len(eccs.filter_single())),
            ("circuits", circuits),
            ("time", f"{elapsed:.2f} s" if elapsed >= 1 else f"{elapsed * 1000:.1f} ms"),
            ("collection", args.out)] + ([("Quartz JSON", args.quartz)] if args.quartz else []))
    return EXIT_OK


def _check(args: argparse.Namespace) -> int:
    eccs = _read(args.path, "collection", ECCs.from_postcard)
    failing = _native_step(f"cannot check {args.path}", eccs.check)
    if failing:
        print(f"FAILED: {len(failing)} of {len(eccs)} classes of {args.path} fail the randomized check:")
        for ecc in failing:
            print(ecc)
        return EXIT_NEGATIVE
    print(f"OK: all {len(eccs)} classes of {args.path} pass the randomized check")
    return EXIT_OK


def _count(number: int, noun: str) -> str:
    return f"{number} {noun}" + ("" if number == 1 else "s")


def _table(rows: Sequence[tuple[str, object]]) -> None:
    width = max(len(label) for label, _ in rows)
    for label, value in rows:
        print(f"  {label:<{width}}  {value}")


def _read(path: str, kind: str, load: Callable[[str], T]) -> T:
    return _native_step(f"cannot read {kind} file {path}", lambda: load(path))


def _write(path: str, dump: Callable[[str], None]) -> None:
    def create_and_dump() -> None:
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        dump(path)

    _native_step(f"cannot write {path}", create_and_dump)


def _native_step(what: str, step: Callable[[], T]) -> T:
    """Runs `step`, turning the failures that bad files and paths cause into a user error saying `what`."""
    try:
        return step()
    except (OSError, ValueError, InternalFailure) as failure:
        raise CliError(f"{what}: {_describe(failure)}") from None


def _describe(failure: BaseException, limit: int = 200) -> str:
    """The failure's message on one printable line: file contents can put any bytes into it."""
    if isinstance(failure, OSError) and failure.strerror and failure.filename:
        text = f"{failure.strerror}: {failure.filename}"
    else:
        text = str(failure)
    text = "".join(char if char.isprintable() else repr(char)[1:-1] for char in text)
    return text if len(text) <= limit else text[:limit] + "..."


@contextlib.contextmanager
def _progress_output(quiet: bool) -> Iterator[None]:
    """Hides the progress lines, which the core writes to the process's standard output, when `quiet`."""
    if not quiet:
        yield
        return
    sys.stdout.flush()
    saved = os.dup(1)
    try:
        with open(os.devnull, "wb") as devnull:
            os.dup2(devnull.fileno(), 1)
        yield
    finally:
        os.dup2(saved, 1)
        os.close(saved)


def _bounded_int(low: int, high: int) -> Callable[[str], int]:
    def parse(text: str) -> int:
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"'{text}' is not an integer") from None
        if not low <= value <= high:
            raise argparse.ArgumentTypeError(f"{value} is out of range: expected {low} to {high}")
        return value

    return parse


def _gate_list(text: str) -> list[tuple[str, Gate]]:
    """The gates of a comma-separated list of display names; commas inside parentheses belong to a name."""
    names: list[str] = []
    depth, current = 0, ""
    for char in text + ",":
        depth += {"(": 1, ")": -1}.get(char, 0)
        if char == "," and depth == 0:
            names.append(current.strip())
            current = ""
        else:
            current += char
    gates = []
    for name in names:
        if not name:
            raise argparse.ArgumentTypeError(f"empty gate name in '{text}'")
        gate = Gate.from_name(name)
        if gate is None:
            raise argparse.ArgumentTypeError(f"unknown gate '{name}' in '{text}'")
        gates.append((name, gate))
    return gates
