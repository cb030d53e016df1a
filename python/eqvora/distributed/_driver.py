"""The driver of the sharded search: starts the shard actors, sequences the levels, restarts a shard that
dies and replays its level, and merges the shards' parts into the collection file."""

from __future__ import annotations

import os
import socket
import sys
import tempfile
import time
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import Any

import ray
from ray.exceptions import RayActorError

from .. import eqvora as _native
from ..eqvora import ECCs, Evaluator, Gate
from ._shard import Extended, Filed, ShardActor

# How often one shard step is tried before the run gives up: a shard that dies this often in one step
# does not die by accident.
MAX_ATTEMPTS = 3
# Bytes of a shard's part fetched by the driver at a time while it merges.
CHUNK_BYTES = 8 << 20
# Seconds to wait for a cluster's address to answer before calling it unreachable.
CONNECT_TIMEOUT = 10.0


@dataclass(frozen=True)
class LevelStats:
    """One level of the search: the founders of `level` instructions extended and their extensions filed."""

    level: int
    founders: int  # founders extended
    circuits: int  # extensions evaluated
    filings: int  # extensions filed, one per (front, back) pair
    classes: int  # classes after the level, over all shards
    shuffled_bytes: int  # record bytes sent from one shard to another
    record_bytes: int  # all record bytes, those a shard sends itself included
    seconds: float


@dataclass(frozen=True)
class RunStats:
    """What a sharded run did: its levels, the peak resident memory of each shard's process, the shard
    restarts, and the time of the search and of the merge."""

    classes: int
    levels: tuple[LevelStats, ...]
    shard_peak_rss: tuple[int, ...]
    restarts: int
    search_seconds: float
    merge_seconds: float


def generate(evaluator: Evaluator, gates: Sequence[Gate], max_size: int, *, shards: int, out: str | os.PathLike[str],
             naive: bool = False, address: str | None = None, quartz: str | os.PathLike[str] | None = None,
             cpus_per_shard: float | None = None, progress: bool = True) -> RunStats:
    """Generates the classes of `gates` up to `max_size` instructions with `shards` Ray actors and writes
    them to `out`: the bytes of ``RawECCs.generate(evaluator, gates, max_size).simplify().dump_postcard(out)``
    (``generate_naive`` when `naive`), whatever the number of shards. `quartz`, when given, also receives the
    classes as Quartz JSON. Both files are written only when the whole run succeeded.

    `address` is that of a running Ray cluster (``"auto"`` for the one started on this machine with
    ``ray start``); without it, a local Ray instance is started for the run and stopped after it (or the
    instance this process already connected to is used). Each shard reserves `cpus_per_shard` CPUs (default:
    an equal share of the cluster's) and runs as many worker threads (at least one). With `progress`, one line per level on standard output reports founders, classes, bytes
    shuffled and rates.

    ValueError for a shard count below 1, a negative size, a gate that is not built in (shards look gates
    up by name) or more CPUs than the cluster has; ConnectionError for a cluster that cannot be reached; ImportError when the cluster's workers
    cannot import eqvora. Ctrl-C stops the run and its actors.
    """
    names = _checked_arguments(evaluator, gates, max_size, shards, cpus_per_shard)
    started_here = _connect(address)
    cluster: _Cluster | None = None
    try:
        cluster = _Cluster(evaluator, names, max_size, naive, shards, _shard_cpus(shards, cpus_per_shard))
        cluster.start()
        start = time.perf_counter()
        levels = cluster.search(_print_level if progress else lambda _: None)
        search_seconds = time.perf_counter() - start
        classes = cluster.write(os.fspath(out), None if quartz is None else os.fspath(quartz))
        return RunStats(classes, tuple(levels), tuple(cluster.peak_rss), cluster.restarts, search_seconds,
                        time.perf_counter() - start - search_seconds)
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
    names = []
    for gate in gates:
        if not isinstance(gate, Gate):
            raise TypeError(f"gates must be eqvora.Gate objects, not {type(gate).__name__}")
        names.append(str(gate))
    return names


def _connect(address: str | None) -> bool:
    """Connects this process to Ray; True when it started (or connected) for this run only."""
    if ray.is_initialized():
        return False
    if address is None:
        # The workers of a local instance import the same eqvora as this process.
        package_parent = os.path.dirname(os.path.dirname(os.path.abspath(_native.__file__)))
        python_path = os.pathsep.join(filter(None, [package_parent, os.environ.get("PYTHONPATH")]))
        ray.init(include_dashboard=False, configure_logging=False, log_to_driver=False,
                 runtime_env={"env_vars": {"PYTHONPATH": python_path}})
        return True
    if address != "auto":
        _check_reachable(address)
    try:
        ray.init(address=address, configure_logging=False, log_to_driver=False)
    except (ConnectionError, RuntimeError, ValueError) as error:
        raise ConnectionError(f"cannot connect to the Ray cluster at {address}: {error}") from error
    return True


def _shard_cpus(shards: int, cpus_per_shard: float | None) -> float:
    """The CPUs each shard reserves: all of them must fit in the cluster, or the last would wait forever."""
    available = ray.cluster_resources().get("CPU", 0.0)
    if cpus_per_shard is None:
        return available / shards
    if cpus_per_shard * shards > available:
        raise ValueError(f"{shards} shards of {cpus_per_shard:g} CPUs need {cpus_per_shard * shards:g} CPUs, but "
                         f"the Ray cluster has {available:g}")
    return cpus_per_shard


def _check_reachable(address: str) -> None:
    """Refuses an address whose host does not answer, before Ray spends minutes retrying it."""
    host, _, port = address.removeprefix("ray://").rpartition(":")
    try:
        with socket.create_connection((host, int(port)), timeout=CONNECT_TIMEOUT):
            pass
    except (OSError, ValueError) as error:
        raise ConnectionError(f"cannot reach the Ray cluster at {address}: {error}") from error


def _print_level(stats: LevelStats) -> None:
    rate = stats.circuits / stats.seconds if stats.seconds > 0 else 0.0
    print(f"level {stats.level}: {stats.founders:,} founders extended, {stats.circuits:,} circuits, "
          f"{stats.filings:,} filings -> {stats.classes:,} classes; {stats.shuffled_bytes / 1e6:,.1f} MB "
          f"shuffled; {stats.seconds:.2f} s ({rate:,.0f} circuits/s)", flush=True)


class _Cluster:
    """The shard actors of one run, with what it takes to restart one: the batches each has filed, level
    by level, kept in Ray's object store (which spills to disk)."""

    def __init__(self, evaluator: Evaluator, names: list[str], max_size: int, naive: bool, shards: int,
                 cpus_per_shard: float) -> None:
        self._count = shards
        self._cpus = cpus_per_shard
        self._arguments = (ray.put(evaluator), names, max_size, naive)
        self._actor_class: Any = ray.remote(ShardActor)
        self._filed: list[list[list[Any]]] = [[] for _ in range(shards)]  # object references
        self._actors: list[Any] = [None] * shards
        self.restarts = 0
        self.peak_rss = [0] * shards
        self._founders = 0

    def start(self) -> None:
        """Starts the shards and waits until each is up (so that a cluster that cannot run them fails here)."""
        ready = []
        for s in range(self._count):
            self._actors[s], started = self._start(s)
            ready.append(started)
        self._founders = self._checked_start(ready)

    def _start(self, s: int) -> tuple[Any, Any]:
        """A new actor for shard `s`, and the reference to its answer to `start` (the founders of level 0)."""
        actor = self._actor_class.options(num_cpus=self._cpus, max_restarts=0).remote(max(1, int(self._cpus)))
        return actor, actor.start.remote(*self._arguments, s, self._count)

    def _checked_start(self, ready: list[Any]) -> int:
        """The founders of level 0, once every shard is up; the workers' failure to import eqvora otherwise."""
        try:
            return sum(int(founders) for founders in ray.get(ready))
        except RayActorError as error:
            if "ModuleNotFoundError" in str(error) or "ImportError" in str(error):
                raise ImportError("the Ray workers cannot import eqvora and its native module: install eqvora "
                                  f"on every node of the cluster ({error})") from error
            raise

    def _restart(self, s: int) -> None:
        """Replaces shard `s` by a new actor that refiles every batch the old one filed, in order: the shard's
        state at the start of the current level."""
        ray.kill(self._actors[s], no_restart=True)
        actor, _ = self._start(s)
        for batches in self._filed[s]:
            actor.file.remote(*batches)
        self._actors[s] = actor
        self.restarts += 1

    def _on_each(self, call: Callable[[Any, int], Any], summary: Callable[[Any], Any]) -> tuple[list[Any], list[Any]]:
        """Runs `call(actor, s)` on every shard and returns the results and `ray.get(summary(result))` of each,
        gathered shard by shard: a shard whose actor died is restarted and its call made again."""
        results = [call(actor, s) for s, actor in enumerate(self._actors)]
        summaries: list[Any] = []
        for s in range(self._count):
            for attempt in range(MAX_ATTEMPTS):
                try:
                    summaries.append(ray.get(summary(results[s])))
                    break
                except RayActorError:
                    if attempt + 1 == MAX_ATTEMPTS:
                        raise
                    self._restart(s)
                    results[s] = call(self._actors[s], s)
        return results, summaries

    def search(self, report: Callable[[LevelStats], None]) -> list[LevelStats]:
        levels: list[LevelStats] = []
        level = 0
        while self._founders > 0:
            start = time.perf_counter()
            outputs, sent = self._on_each(
                lambda actor, s: actor.extend.options(num_returns=self._count + 1).remote(), lambda refs: refs[-1])
            # The batches addressed to each shard, by reference: they travel from shard to shard.
            batches = [[outputs[s][d] for s in range(self._count)] for d in range(self._count)]
            _, filed = self._on_each(lambda actor, d: actor.file.remote(*batches[d]), lambda ref: ref)
            for s in range(self._count):
                self._filed[s].append(batches[s])
                self.peak_rss[s] = max(self.peak_rss[s], sent[s].peak_rss, filed[s].peak_rss)
            stats = LevelStats(
                level=level, founders=self._founders, circuits=sum(e.circuits for e in sent), filings=sum(f.filings for f in filed),
                classes=sum(f.classes for f in filed),
                shuffled_bytes=sum(size for s, e in enumerate(sent) for d, size in enumerate(e.batch_bytes) if d != s),
                record_bytes=sum(sum(e.batch_bytes) for e in sent), seconds=time.perf_counter() - start)
            levels.append(stats)
            report(stats)
            self._founders = sum(f.founders for f in filed)
            level += 1
        return levels

    def write(self, out: str, quartz: str | None) -> int:
        """Merges the shards' parts into `out` (and `quartz`) through temporary files renamed at the end;
        returns the number of classes."""
        _, parts = self._on_each(lambda actor, s: actor.dump_part.remote(), lambda ref: ref)
        with tempfile.TemporaryDirectory(prefix=".eqvora-merge-", dir=os.path.dirname(os.path.abspath(out))) as spool:
            local_parts: list[str] = []
            for s, (_, size) in enumerate(parts):
                local_parts.append(os.path.join(spool, f"part{s}.eccs"))
                self._fetch_part(s, size, local_parts[-1])
            collection = os.path.join(spool, "collection.eccs")
            _native._distributed.merge_collection_files(local_parts, collection)
            if quartz is not None:
                quartz_spool = os.path.join(os.path.dirname(os.path.abspath(quartz)), f".{os.path.basename(quartz)}.part")
                try:
                    ECCs.from_postcard(collection).dump_quartz(quartz_spool)
                    os.replace(quartz_spool, quartz)
                finally:
                    if os.path.exists(quartz_spool):
                        os.remove(quartz_spool)
            os.replace(collection, out)
        ray.get([actor.drop_part.remote() for actor in self._actors])
        return sum(classes for classes, _ in parts)

    def _fetch_part(self, s: int, size: int, path: str) -> None:
        """Copies shard `s`'s part into `path`, fetching the next chunk while the last one is written."""
        actor = self._actors[s]
        with open(path, "wb") as local:
            pending: Any = actor.read_part.remote(0, CHUNK_BYTES) if size else None
            for offset in range(0, size, CHUNK_BYTES):
                chunk: bytes = ray.get(pending)
                following = offset + CHUNK_BYTES
                pending = actor.read_part.remote(following, CHUNK_BYTES) if following < size else None
                local.write(chunk)

    def close(self) -> None:
        for actor in self._actors:
            if actor is not None:
                ray.kill(actor, no_restart=True)
