"""The `eqvora` command: generate equivalence classes, re-check them, build a prover and export proofs.

Every subcommand is a thin layer over the public Python API. User errors (unknown gates, bad numbers,
unreadable files, texts that are no identity), output that cannot be written and running out of memory end
with one line on standard error and exit status 2; a closed output pipe ends quietly with status 2. Ctrl-C
ends with status 130, SIGTERM with 143, each after the files being written are cleaned up.

The error lines, file reading and writing live in `_cli_errors`, `_cli_files`; the argument types in
`_cli_args`; closed standard streams and SIGTERM in `_cli_process`.
"""

from __future__ import annotations

import argparse
import sys
import textwrap
import time
from collections.abc import Callable, Sequence
from functools import partial
from typing import NoReturn, ParamSpec, TypeVar

from . import InternalFailure, builtin_gates
from . import quiet as quiet_output
from ._cli_args import bounded_int, gate_list, positive_float
from ._cli_errors import (EXIT_NEGATIVE, EXIT_OK, EXIT_USAGE, CliError, describe, discard_stdout, fail,
                          failure_reports_hidden, native_step)
from ._cli_files import check_writable, read, write
from ._cli_optimize import add_parser as add_optimize_parser
from ._cli_process import EXIT_TERMINATED, Terminated, open_closed_streams, sigterm_as_interrupt
from ._version import version
from .circuit_text import CircuitTextError, parse_identity
from .drawing import diagram
from ._certification import Certification
from .eqvora import ECCs, Evaluator, IdentityCirc, IdentityProver, Proof, RawECCs
from .interop import dump_quartz_swap_free, from_quartz
from .status_line import GenerateStatus, StatusLine

MAX_SEARCH_QUBITS = 5
MAX_PROVER_INSTRUCTIONS = 19  # the sub-circuit selections of the prover's rewriting end there
MAX_U32 = 2**32 - 1
MAX_U64 = 2**64 - 1
DEFAULT_ADDITIONAL_SIZE = 3
DEFAULT_COUNT_LIMIT = 100_000
OUTPUT_FOLDERS = ("Files are written whole or not at all; the missing folders of an output path are created, as "
                  "'mkdir -p' does.")
_UNEXPORTABLE_PROOF = "Failed to export proof for proved identity"

T = TypeVar("T")
P = ParamSpec("P")


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> NoReturn:
        raise CliError(f"{message} (see '{self.prog} --help')")

    def exit(self, status: int = 0, message: str | None = None) -> NoReturn:
        # After --help and --version: their text must still reach standard output, whose failure argparse
        # itself would ignore.
        if message:
            print(message, end="", file=sys.stderr)
        raise _ParserExit(status)


class _ParserExit(Exception):
    def __init__(self, status: int) -> None:
        super().__init__(status)
        self.status = status


def main(argv: Sequence[str] | None = None) -> int:
    """Runs the command line `argv` (default: the process's arguments) and returns the exit status."""
    stdout_closed = open_closed_streams()
    with sigterm_as_interrupt():
        status = _run(argv)
    if stdout_closed and status != EXIT_USAGE:
        # The work is done and its files are written; only what it printed is lost.
        return fail("cannot write to standard output: it is closed")
    return status


def _run(argv: Sequence[str] | None) -> int:
    """Runs the command line, turning every failure the user can cause into one line and an exit status."""
    try:
        try:
            args = build_parser().parse_args(argv)
            status: int = args.run(args)
        except _ParserExit as done:
            status = done.status
        sys.stdout.flush()
        return status
    except CliError as error:
        return fail(str(error))
    except MemoryError:
        return fail("out of memory")
    except BrokenPipeError:
        # Whoever read standard output has gone (`eqvora ... | head -1`): end quietly, as Unix tools do.
        discard_stdout()
        return EXIT_USAGE
    except OSError as error:
        # Every file the command names reports its own failures as a CliError: this is standard output's.
        discard_stdout()
        return fail(f"cannot write to standard output: {error.strerror or error}")
    except Terminated:
        print("eqvora: terminated", file=sys.stderr)
        return EXIT_TERMINATED
    except KeyboardInterrupt:
        print("eqvora: interrupted", file=sys.stderr)
        return 130


def build_parser() -> argparse.ArgumentParser:
    parser = _Parser(prog="eqvora", description="Find and prove equivalences between small quantum circuits.")
    parser.add_argument("--version", action="version", version=f"eqvora {version()}")
    quiet = _Parser(add_help=False)
    quiet.add_argument("-q", "--quiet", action="store_true",
                       help="hide the progress lines that the core prints on standard output")
    commands = parser.add_subparsers(title="commands", metavar="COMMAND", required=True)

    generate = commands.add_parser(
        "generate", parents=[quiet], help="generate the equivalence classes of a gate set",
        description="Generate the equivalence classes of all circuits over GATES up to a size, simplify them "
                    "and write them to a collection file.")
    generate.add_argument("gates", metavar="GATES", type=gate_list,
                          help="comma-separated built-in gate names, e.g. h,cx,t or h,rz(pi/3) "
                               "(adjoints are added automatically; 'eqvora gates' lists them)")
    generate.add_argument("--qubits", metavar="N", required=True, type=bounded_int(1, MAX_SEARCH_QUBITS),
                          help=f"number of qubits, 1 to {MAX_SEARCH_QUBITS}")
    generate.add_argument("--max-size", metavar="K", required=True, type=bounded_int(0, MAX_U32),
                          help="largest number of instructions of a circuit")
    generate.add_argument("--naive", action="store_true",
                          help="use the exhaustive search instead of the permutation-reduced one")
    generate.add_argument("--seed", metavar="SEED", type=bounded_int(0, MAX_U64),
                          help="draw the evaluator's random states from SEED (0 to 2**64 - 1), so that the same "
                               "seed writes the same files (default: fresh randomness)")
    generate.add_argument("--out", metavar="PATH", required=True, help="collection file to write")
    generate.add_argument("--quartz", metavar="PATH", help="also write the classes as Quartz JSON")
    generate.add_argument("--progress-lines", action="store_true",
                          help="print the search's progress lines even on a terminal (by default a terminal "
                               "shows one live status line on standard error instead)")
    generate.add_argument("--quartz-swap-free", metavar="PATH",
                          help="also write, as Quartz JSON, the rules without swap gates, for a Quartz whose gate "
                               "set lacks swap")
    generate.add_argument("--shards", metavar="S", type=bounded_int(1, MAX_U32),
                          help="spread the class map over S Ray actors (needs the ray extra); the files are the "
                               "same as without")
    generate.add_argument("--ray", metavar="ADDRESS",
                          help="with --shards: the Ray cluster to run on, HOST:PORT or 'auto' for the one started on "
                               "this machine with 'ray start'; default: the cluster of $RAY_ADDRESS when it is set, "
                               "else a local Ray instance for the run")
    generate.add_argument("--cpus-per-shard", metavar="C", type=positive_float,
                          help="with --shards: the CPUs each shard reserves on its node, and its threads (default: "
                               "the largest share that places every shard)")
    generate.add_argument("--spool", metavar="DIR",
                          help="with --shards: the folder, on every node, of the shards' part files and of the "
                               "batch history that rebuilds a lost shard (default: the system's temporary folder)")
    generate.set_defaults(run=_generate)

    gates = commands.add_parser("gates", help="list the built-in gates",
                                description="List the built-in gates: the names that GATES of 'eqvora "
                                            "generate' may use, with their qubits, parameters and adjoints.")
    gates.set_defaults(run=_gates)

    check = commands.add_parser(
        "check", help="re-check a collection file under fresh random states, or certify it exactly",
        description="Re-check every class of a collection file under fresh random states, or with --exact "
                    "certify it with exact arithmetic. Exit status 1 when a class fails (is refuted).")
    check.add_argument("path", metavar="PATH",
                       help="collection file written by 'eqvora generate', or a Quartz ECC set (a .json file)")
    check.add_argument("--exact", action="store_true",
                       help="certify every class exactly (no rounding, no chance) and list the classes refuted "
                            "and those with a gate that has no exact form")
    check.set_defaults(run=_check)

    prove = commands.add_parser(
        "prove", parents=[quiet], help="build an identity prover from a collection file",
        description="Build an identity prover from the classes of a collection file (or load a prover file) "
                    "and report the identities it had to assume.")
    source = prove.add_mutually_exclusive_group(required=True)
    source.add_argument("collection", metavar="PATH", nargs="?",
                        help="collection file to build the prover from, or a Quartz ECC set (a .json file)")
    source.add_argument("--prover", metavar="PATH", help="prover file to load instead")
    prove.add_argument("--out", metavar="PATH", help="prover file to write")
    prove.add_argument("--define-gates", action="store_true",
                       help="register the phase gates of a Quartz ECC set that are not registered, named like "
                            "rz(3*pi/8) or rz(0.1)")
    prove.add_argument("--certify", action="store_true",
                       help="certify every assumption exactly; exit status 1 when one is refuted")
    prove.add_argument("--show-assumptions", metavar="N", nargs="?", const=-1, type=bounded_int(0, MAX_U32),
                       help="list the assumptions (the first N of them when N is given)")
    prove.set_defaults(run=_prove)

    proof = commands.add_parser(
        "proof", help="export the proof of an identity",
        description="Print the proof of IDENTITY from a prover's assumptions. Exit status 1 when it is not "
                    "provable within the limits.")
    proof.add_argument("prover", metavar="PROVER_FILE", help="prover file written by 'eqvora prove --out'")
    proof.add_argument("identity", metavar="IDENTITY",
                       help="the identity as text, e.g. 'h(0) h(0)' or 'cx(0, 1) cx(1, 0) cx(0, 1) (1 0)' "
                            "(instructions, then an optional trailing permutation)")
    proof.add_argument("--additional-size", metavar="A", type=bounded_int(0, MAX_U32),
                       default=DEFAULT_ADDITIONAL_SIZE,
                       help="how many instructions the rewritten identities may exceed the target by "
                            f"(default {DEFAULT_ADDITIONAL_SIZE})")
    proof.add_argument("--count-limit", metavar="C", type=bounded_int(0, MAX_U32), default=DEFAULT_COUNT_LIMIT,
                       help=f"largest number of identities a search may visit (default {DEFAULT_COUNT_LIMIT})")
    proof.add_argument("--draw", action="store_true", help="draw the circuit of each entry of the proof")
    proof.add_argument("--certify", action="store_true",
                       help="replay every step of the proof against the prover's rules and certify its "
                            "assumptions exactly; exit status 1 when that fails")
    shown = proof.add_mutually_exclusive_group()
    shown.add_argument("-v", "--verbose", action="store_true",
                       help="show the search's progress lines, which the core prints on standard output")
    # Hidden by default since -v came: -q stays accepted so that earlier command lines still run.
    shown.add_argument("-q", "--quiet", action="store_true", help="hide the search's progress lines (the default)")
    proof.set_defaults(run=_proof)
    for writer in (generate, prove):
        writer.epilog = OUTPUT_FOLDERS
    add_optimize_parser(commands)
    return parser


def _generate(args: argparse.Namespace) -> int:
    for path in (args.out, args.quartz, args.quartz_swap_free):
        if path is not None:
            check_writable(path)
    evaluator = Evaluator(args.qubits) if args.seed is None else Evaluator.seeded(args.qubits, args.seed)
    if args.shards is not None:
        return _generate_sharded(args, evaluator)
    for option, value in (("--ray", args.ray), ("--cpus-per-shard", args.cpus_per_shard), ("--spool", args.spool)):
        if value is not None:
            raise CliError(f"{option} needs --shards")
    start = time.perf_counter()
    with StatusLine(sys.stderr) as line:
        status = GenerateStatus(line) if _shows_status_line(args) else None
        raw = _search(args, evaluator, status)
        _step(status, "simplifying")
        eccs = raw.simplify()
        _step(status, f"writing {args.out}")
        write(args.out, eccs.dump_postcard)
        if args.quartz is not None:
            _step(status, f"writing {args.quartz}")
            write(args.quartz, eccs.dump_quartz)
        if args.quartz_swap_free is not None:
            _step(status, f"writing {args.quartz_swap_free}")
            write(args.quartz_swap_free, lambda path: dump_quartz_swap_free(eccs, path))
    elapsed = time.perf_counter() - start
    with_two_or_more, circuits = eccs._circuit_counts()
    kind = "exhaustive" if args.naive else "permutation-reduced"
    print(f"generated {', '.join(name for name, _ in args.gates)} on {_count(args.qubits, 'qubit')}, "
          f"up to {_count(args.max_size, 'instruction')} ({kind} search)")
    _table([("classes", len(eccs)),
            ("with 2+ circuits", with_two_or_more),
            ("circuits", circuits),
            ("time", _duration(elapsed)),
            ("collection", args.out)] + ([("Quartz JSON", args.quartz)] if args.quartz else [])
           + ([("swap-free Quartz JSON", args.quartz_swap_free)] if args.quartz_swap_free else []))
    return EXIT_OK


def _shows_status_line(args: argparse.Namespace) -> bool:
    """A live status line replaces the progress lines when both output streams are a terminal."""
    return not (args.quiet or args.progress_lines) and sys.stdout.isatty() and sys.stderr.isatty()


def _search(args: argparse.Namespace, evaluator: Evaluator, status: GenerateStatus | None) -> RawECCs:
    """The search of `eqvora generate`: reporting to the status line when there is one, else printing its
    progress lines (unless quiet)."""
    gates = [gate for _, gate in args.gates]
    if status is not None:
        return RawECCs._generate_with_progress(evaluator, gates, args.max_size, args.naive, status.report)
    search = RawECCs.generate_naive if args.naive else RawECCs.generate
    return _quietly(args.quiet, search, evaluator, gates, args.max_size)


def _step(status: GenerateStatus | None, text: str) -> None:
    if status is not None:
        status.step(text)


def _gates(args: argparse.Namespace) -> int:
    rows = [(name, str(gate.nqargs), ", ".join(gate.params) or "-", str(gate.adjoint()))
            for name, gate in builtin_gates().items()]
    header = ("gate", "qubits", "parameters", "adjoint")
    widths = [max(len(row[column]) for row in [header, *rows]) for column in range(len(header))]
    for row in [header, *rows]:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
    return EXIT_OK


def _generate_sharded(args: argparse.Namespace, evaluator: Evaluator) -> int:
    try:
        from .distributed import RunStats, ShardError, generate
    except ImportError as error:
        raise CliError(str(error)) from None

    def run() -> RunStats:
        return generate(evaluator, [gate for _, gate in args.gates], args.max_size, shards=args.shards,
                        out=args.out, naive=args.naive, address=args.ray, quartz=args.quartz,
                        cpus_per_shard=args.cpus_per_shard, tmp_dir=args.spool, progress=not args.quiet)

    try:
        stats = native_step("sharded generation failed", run, show_stderr=True)
    except (ImportError, ShardError) as error:
        raise CliError(f"sharded generation failed: {error}") from None
    if args.quartz_swap_free is not None:
        # Written from the merged file, as the full Quartz JSON of a sharded run is.
        eccs = read(args.out, "collection", ECCs.from_postcard)
        write(args.quartz_swap_free, lambda path: dump_quartz_swap_free(eccs, path))
    kind = "exhaustive" if args.naive else "permutation-reduced"
    print(f"generated {', '.join(name for name, _ in args.gates)} on {_count(args.qubits, 'qubit')}, "
          f"up to {_count(args.max_size, 'instruction')} ({kind} search, {_count(args.shards, 'shard')})")
    _table([("classes", stats.classes),
            ("search time", _duration(stats.search_seconds)),
            ("merge time", _duration(stats.merge_seconds)),
            ("largest shard", f"{max(stats.shard_peak_rss) / 2**20:,.0f} MiB peak resident memory"),
            ("shard restarts", stats.restarts),
            ("batch history", f"{stats.history_bytes / 2**20:,.1f} MiB kept, {_duration(stats.history_seconds)}"),
            ("collection", args.out)] + ([("Quartz JSON", args.quartz)] if args.quartz else [])
           + ([("swap-free Quartz JSON", args.quartz_swap_free)] if args.quartz_swap_free else []))
    return EXIT_OK


def _read_classes(path: str, *, define_gates: bool = False, check: bool = True) -> ECCs:
    """The collection file at `path`, or the Quartz ECC set when it is a .json file (read by `from_quartz`
    with `define_gates` and `check`)."""
    if path.endswith(".json"):
        return read(path, "Quartz JSON", partial(from_quartz, define_gates=define_gates, check=check))
    return read(path, "collection", ECCs.from_postcard)


def _check(args: argparse.Namespace) -> int:
    # A Quartz ECC set is read unchecked: the check, or the certification, judges every class itself.
    eccs = _read_classes(args.path, check=False)
    if len(eccs) == 0:
        print(f"NOTHING TO CHECK: {args.path} holds no classes")
        return EXIT_OK
    if args.exact:
        return _certify_classes(args.path, eccs)
    failing = native_step(f"cannot check {args.path}", eccs.check)
    if failing:
        print(f"FAILED: {len(failing)} of {len(eccs)} classes of {args.path} fail the randomized check:")
        for ecc in failing:
            print(ecc)
        return EXIT_NEGATIVE
    print(f"OK: all {len(eccs)} classes of {args.path} pass the randomized check")
    return EXIT_OK


def _certify_classes(path: str, eccs: ECCs) -> int:
    outcome = native_step(f"cannot certify {path}", eccs.certify)
    if outcome.refuted:
        print(f"FAILED: {len(outcome.refuted)} of {len(eccs)} classes of {path} are refuted exactly")
    else:
        print(f"OK: no class of {path} is refuted; {len(outcome.certified)} of {len(eccs)} are certified exactly")
    _table([("certified", len(outcome.certified)), ("refuted", len(outcome.refuted)),
            ("not certifiable", len(outcome.not_certifiable))])
    _list_uncertified("class", outcome)
    return EXIT_NEGATIVE if outcome.refuted else EXIT_OK


def _prove(args: argparse.Namespace) -> int:
    if args.prover is not None:
        prover = read(args.prover, "prover", IdentityProver.from_postcard)
        rows: list[tuple[str, object]] = [("prover", args.prover)]
    else:
        if args.out is not None:
            check_writable(args.out)
        # Classes of one circuit hold no identity and give rules without replacements: leave them out.
        eccs = _read_classes(args.collection, define_gates=args.define_gates).filter_single()
        start = time.perf_counter()
        # The build draws its progress bars on standard error.
        prover = native_step(f"cannot build a prover from {args.collection}",
                             lambda: _quietly(args.quiet, IdentityProver.build_from_eccs, eccs), show_stderr=True)
        elapsed = time.perf_counter() - start
        identities = {identity for identity, _, _ in eccs.to_identity_circuits()}
        rows = [("collection", args.collection), ("classes", len(eccs)), ("identities", len(identities)),
                ("time", _duration(elapsed))]
    assumed = prover.get_assumed()
    rows.append(("assumptions", len(assumed)))
    if args.out is not None:
        write(args.out, prover.dump_postcard)
        rows.append(("prover file", args.out))
    print("identity prover")
    _table(rows)
    if args.show_assumptions is not None:
        shown = assumed if args.show_assumptions < 0 else assumed[:args.show_assumptions]
        print(f"assumptions ({len(shown)} of {len(assumed)}):")
        for index, identity in enumerate(shown):
            print(f"  {index}: {identity}")
    if args.certify:
        return _certify_assumptions(prover)
    return EXIT_OK


def _certify_assumptions(prover: IdentityProver) -> int:
    outcome = native_step("cannot certify the assumptions", prover.certify)
    total = len(outcome.certified) + len(outcome.refuted) + len(outcome.not_certifiable)
    print(f"exact certification of the assumptions: {len(outcome.certified)} of {total} certified")
    _list_uncertified("assumption", outcome)
    return EXIT_NEGATIVE if outcome.refuted else EXIT_OK


def _list_uncertified(noun: str, outcome: Certification) -> None:
    """The refuted and the uncertifiable items of `outcome`, each under its heading."""
    for title, listed in (("refuted", outcome.refuted), ("not certifiable", outcome.not_certifiable)):
        if listed:
            print(f"{title}:")
            for position, reason in listed:
                print(f"  {noun} {position}: {reason}")


def _proof(args: argparse.Namespace) -> int:
    try:
        identity = parse_identity(args.identity)
    except CircuitTextError as error:
        raise CliError(str(error)) from None
    if len(identity) > MAX_PROVER_INSTRUCTIONS:
        raise CliError(f"the prover handles identities of at most {MAX_PROVER_INSTRUCTIONS} instructions; "
                       f"{identity} has {len(identity)}")
    prover = read(args.prover, "prover", IdentityProver.from_postcard)
    limits = f"--additional-size {args.additional_size}, --count-limit {args.count_limit}"
    try:
        with failure_reports_hidden():
            proof = _quietly(not args.verbose, prover.export_proof, identity, args.additional_size,
                             args.count_limit)
    except InternalFailure as failure:
        if str(failure) != _UNEXPORTABLE_PROOF:
            raise CliError(f"cannot export the proof of {identity}: {describe(failure)}") from None
        print(f"provable, but no proof could be exported within the limits ({limits}); a larger "
              f"--count-limit may help: {identity}")
        return EXIT_NEGATIVE
    if proof is None:
        unknown = _gates_without_rules(prover, identity)
        if unknown:
            print(f"not provable: the prover has no rule with {', '.join(unknown)}: {identity}")
        else:
            print(f"not provable within the limits ({limits}): {identity}")
        return EXIT_NEGATIVE
    print(f"proof of {identity} from the prover's assumptions:")
    if not args.draw:
        print(proof, end="")
    else:
        for line, (entry, _) in zip(str(proof).splitlines(), proof.raw):
            print(line)
            print(textwrap.indent(diagram(entry), "    "))
    if args.certify:
        return _verify_proof(proof, prover)
    return EXIT_OK


def _verify_proof(proof: Proof, prover: IdentityProver) -> int:
    try:
        proof.verify(prover)
    except ValueError as error:
        print(f"NOT CERTIFIED: {error}")
        return EXIT_NEGATIVE
    print("CERTIFIED: every step replays with the prover's rules and every assumption is exactly an identity")
    return EXIT_OK


def _gates_without_rules(prover: IdentityProver, identity: IdentityCirc) -> list[str]:
    """The display names of the gates of `identity` that no rule of `prover` holds, in order of appearance.
    Rewriting replaces a part of an identity by the inverse of the rest of a rule, so a gate found in no
    rule, nor as the adjoint of a gate in one, can never be rewritten away."""
    known = {gate for rule in prover.get_assumed() for instr in rule for gate in (instr.gate, instr.gate.adjoint())}
    unknown = {str(instr.gate): None for instr in identity if instr.gate not in known}
    return list(unknown)


def _duration(seconds: float) -> str:
    return f"{seconds:.2f} s" if seconds >= 1 else f"{seconds * 1000:.1f} ms"


def _count(number: int, noun: str) -> str:
    return f"{number} {noun}" + ("" if number == 1 else "s")


def _table(rows: Sequence[tuple[str, object]]) -> None:
    width = max(len(label) for label, _ in rows)
    for label, value in rows:
        print(f"  {label:<{width}}  {value}")


def _quietly(quiet: bool, call: Callable[P, T], *args: P.args, **kwargs: P.kwargs) -> T:
    """`call(*args, **kwargs)`; when `quiet`, without the progress lines that the core writes to the
    process's standard output."""
    if not quiet:
        return call(*args, **kwargs)
    with quiet_output():
        return call(*args, **kwargs)
