"""The driver of the sharded search: checks its arguments and output before anything starts, connects to
Ray, and runs the shards (see `_cluster`)."""

from __future__ import annotations

import errno
import os
import socket
import tempfile
import time
from collections.abc import Sequence
from dataclasses import dataclass

import ray

from .. import eqvora as _native
from ..eqvora import Evaluator, Gate
from ._cluster import LevelStats, ShardCluster
from ._placement import shard_cpus

# Seconds to wait for a cluster's address to answer before calling it unreachable.
CONNECT_TIMEOUT = 10.0
ADDRESS_FORMS = ("HOST:PORT (for example 10.0.0.5:6379), ray://HOST:PORT, or 'auto' for the cluster started "
                 "on this machine with 'ray start'")


@dataclass(frozen=True)
class RunStats:
    """What a sharded run did: its levels, the peak resident memory of each shard's process over the whole
    run, the shard restarts, the time of the search and of the merge, and what the batch history that
    rebuilds a lost shard cost: its bytes on the driver's disk and the seconds spent fetching them."""

    classes: int
    levels: tuple[LevelStats, ...]
    shard_peak_rss: tuple[int, ...]
    restarts: int
    search_seconds: float
    merge_seconds: float
    history_bytes: int
    history_seconds: float


def generate(evaluator: Evaluator, gates: Sequence[Gate], max_size: int, *, shards: int, out: str | os.PathLike[str],
             naive: bool = False, address: str | None = None, quartz: str | os.PathLike[str] | None = None,
             cpus_per_shard: float | None = None, tmp_dir: str | os.PathLike[str] | None = None,
             progress: bool = True) -> RunStats:
    """Generates the classes of `gates` up to `max_size` instructions with `shards` Ray actors and writes
    them to `out`: the bytes of ``RawECCs.generate(evaluator, gates, max_size).simplify().dump_postcard(out)``
    (``generate_naive`` when `naive`), whatever the number of shards. `quartz`, when given, also receives the
    classes as Quartz JSON. Both files are written only when the whole run succeeded; their folders must
    exist and are checked before anything starts.

    `address` is that of a running Ray cluster (``"auto"`` for the one started on this machine with
    ``ray start``); without it, the cluster of the ``RAY_ADDRESS`` environment variable when it is set,
    otherwise a local Ray instance started for the run and stopped after it. A process already connected to
    Ray runs on that instance. Each shard reserves `cpus_per_shard` CPUs on one node (default: the largest
    share that places every shard: whole CPUs when there are enough, else an equal fraction of one) and runs
    as many worker threads (at least one). `tmp_dir` is the folder, which must exist on every node, of the
    shards' part files and of the driver's batch history (default: the system's temporary folder); both are
    nameless files that vanish with their process. A shard that is lost (its actor dies, or its node leaves
    the cluster) is started again, on any node with room, and rebuilt from the history: the output is
    unchanged. With `progress`, one line per level on standard output reports founders, classes, bytes
    shuffled and rates, and one line each lost shard.

    ValueError for a shard count below 1, a negative size, a gate that is not built in (shards look gates
    up by name), an address of the wrong form, or shards that do not fit on the cluster's nodes; OSError for
    an output folder or `tmp_dir` that does not exist or cannot be written; ConnectionError for a cluster
    that cannot be reached; ImportError when the cluster's workers cannot import eqvora; ShardError when a
    shard cannot be started, or started again after a loss (the message says what to do). Ctrl-C stops the
    run and its actors.
    """
    names = _checked_arguments(evaluator, gates, max_size, shards, cpus_per_shard)
    out_path = _checked_output(out)
    quartz_path = None if quartz is None else _checked_output(quartz)
    spool = None if tmp_dir is None else _checked_folder(os.fspath(tmp_dir))
    started_here = _connect(address)
    cluster: ShardCluster | None = None
    try:
        say = _print_line if progress else _silent
        cluster = ShardCluster(evaluator, names, max_size, naive, shards, shard_cpus(shards, cpus_per_shard), spool,
                               say)
        cluster.start()
        start = time.perf_counter()
        levels = cluster.search(_print_level if progress else _silent)
        search_seconds = time.perf_counter() - start
        classes = cluster.write(out_path, quartz_path)
        return RunStats(classes, tuple(levels), tuple(cluster.peak_rss), cluster.restarts, search_seconds,
                        time.perf_counter() - start - search_seconds, cluster.history_bytes,
                        cluster.history_seconds)
    finally:
        if cluster is not None:
            cluster.close()
        if started_here:
            ray.shutdown()


def _checked_arguments(evaluator: Evaluator, gates: Sequence[Gate], max_size: int, shards: int,
                       cpus_per_shard: float | None) -> list[str]:
    if not isinstance(evaluator, Evaluator):
        raise TypeError(f"evaluator must be an eqvora.Evaluator, not {type(evaluator).__name__}")
    if not isinstance(shards, int) or isinstance(shards, bool) or shards < 1:
        raise ValueError(f"shards must be an integer of at least 1, not {shards!r}")
    if cpus_per_shard is not None and not (isinstance(cpus_per_shard, (int, float)) and cpus_per_shard > 0):
        raise ValueError(f"cpus_per_shard must be a positive number, not {cpus_per_shard!r}")
    if not isinstance(max_size, int) or isinstance(max_size, bool) or not 0 <= max_size < 2**32:
        raise ValueError(f"max_size must be an integer from 0 to 2**32 - 1, not {max_size!r}")
    builtins = Gate._builtins()
    names = []
    for gate in gates:
        if not isinstance(gate, Gate):
            raise TypeError(f"gates must be eqvora.Gate objects, not {type(gate).__name__}")
        if gate not in builtins:
            raise ValueError(f"gate {gate} is not a built-in gate: the shards can only look built-in gates up "
                             "by name")
        names.append(str(gate))
    return names


def _checked_output(path: str | os.PathLike[str]) -> str:
    """`path` as text, once a file can be made in its folder: a missing or read-only folder fails here,
    not after the whole search, with the OSError that writing the file would raise."""
    path = os.fspath(path)
    try:
        if os.path.isdir(path):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR))
        with tempfile.TemporaryFile(dir=os.path.dirname(os.path.abspath(path))):
            pass
    except OSError as error:
        raise OSError(error.errno, f"Failed to create file: {error.strerror}", path) from None
    return path


def _checked_folder(path: str) -> str:
    """`path` made absolute, as the shards' workers run in folders of their own."""
    if not os.path.isdir(path):
        raise FileNotFoundError(errno.ENOENT, "No such folder for the part files", path)
    return os.path.abspath(path)


def _connect(address: str | None) -> bool:
    """Connects this process to Ray; True when it started (or connected) for this run only."""
    if ray.is_initialized():
        return False
    address = address or os.environ.get("RAY_ADDRESS") or None
    if address is None:
        # The workers of a local instance import the same eqvora as this process.
        package_parent = os.path.dirname(os.path.dirname(os.path.abspath(_native.__file__)))
        python_path = os.pathsep.join(filter(None, [package_parent, os.environ.get("PYTHONPATH")]))
        ray.init(address="local", include_dashboard=False, configure_logging=False, log_to_driver=False,
                 runtime_env={"env_vars": {"PYTHONPATH": python_path}})
        return True
    if address != "auto":
        _check_reachable(address)
    try:
        ray.init(address=address, configure_logging=False, log_to_driver=False)
    except (ConnectionError, RuntimeError, ValueError) as error:
        raise ConnectionError(f"cannot connect to the Ray cluster at {address}: {error}") from error
    return True


def _check_reachable(address: str) -> None:
    """Refuses an address of the wrong form, and one whose host does not answer, before Ray spends minutes
    retrying it."""
    host, _, port = address.removeprefix("ray://").rpartition(":")
    if not host or not port.isdigit() or not 0 < int(port) < 65536:
        raise ValueError(f"'{address}' is not the address of a Ray cluster: give {ADDRESS_FORMS}")
    try:
        with socket.create_connection((host, int(port)), timeout=CONNECT_TIMEOUT):
            pass
    except OSError as error:
        raise ConnectionError(f"cannot reach the Ray cluster at {address}: {error}") from error


def _print_level(stats: LevelStats) -> None:
    rate = stats.circuits / stats.seconds if stats.seconds > 0 else 0.0
    _print_line(f"level {stats.level}: {stats.founders:,} founders extended, {stats.circuits:,} circuits, "
                f"{stats.filings:,} filings -> {stats.classes:,} classes; {stats.shuffled_bytes / 1e6:,.1f} MB "
                f"shuffled; {stats.seconds:.2f} s ({rate:,.0f} circuits/s)")


def _print_line(text: str) -> None:
    print(text, flush=True)


def _silent(_: object) -> None:
    pass
