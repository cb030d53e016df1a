"""The shard actors of one run: their start, the steps of each level, the restart of a shard that was lost
(its actor died, or its node left the cluster) from the batch history, and the merge of their parts."""

from __future__ import annotations

import os
import tempfile
import time
from collections.abc import Callable
from dataclasses import dataclass
from functools import partial
from typing import Any, TypeVar

import ray
from ray.exceptions import ObjectLostError, RayActorError, RayTaskError

from .. import eqvora as _native
from ..eqvora import ECCs, Evaluator
from ._history import BatchHistory
from ._placement import cpu_count, describe, node_cpus, places
from ._shard import Extended, Filed, ShardActor

T = TypeVar("T")

# What a lost shard looks like from the driver: its actor died, or the objects it made went with its node.
LOST = (RayActorError, ObjectLostError)
# How often a shard is started again within one step before the run gives up: a shard that is lost this
# often in a row is not lost by accident.
MAX_RESTARTS = 3
# Seconds for the shards of a run to start (a fresh worker imports Ray and eqvora; a cold node takes ~10 s),
# and for a lost shard's replacement to start, so that a cluster that cannot host it stops the run soon.
START_TIMEOUT = 60.0
RESTART_TIMEOUT = 30.0
# Seconds between two looks at starting actors and at the cluster's nodes.
POLL_SECONDS = 1.0
# Bytes of a shard's part fetched by the driver at a time while it merges.
CHUNK_BYTES = 8 << 20


class ShardError(RuntimeError):
    """A shard could not be started, or kept running: it failed too often, or its node was lost and no node
    left in the Ray cluster can host it."""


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


class ShardCluster:
    """The actors of `shards` shards of `cpus` CPUs each, and the batch history (in `tmp_dir`, as are the
    shards' parts on their nodes) that rebuilds any of them."""

    def __init__(self, evaluator: Evaluator, names: list[str], max_size: int, naive: bool, shards: int,
                 cpus: float, tmp_dir: str | None, say: Callable[[str], None]) -> None:
        self._count = shards
        self._cpus = cpus
        self._tmp_dir = tmp_dir
        self._say = say
        self._arguments = (ray.put(evaluator), names, max_size, naive)
        self._actor_class: Any = ray.remote(ShardActor)
        self._actors: list[Any] = [None] * shards
        self._history = BatchHistory(tmp_dir)
        self._level = 0
        self._founders = 0
        self.restarts = 0
        self.peak_rss = [0] * shards
        self.history_seconds = 0.0  # spent fetching batches into the history

    @property
    def history_bytes(self) -> int:
        return self._history.bytes

    def start(self) -> None:
        """Starts the shards and waits until each is up, so that a cluster that cannot run them fails here."""
        started = []
        for s in range(self._count):
            self._actors[s], ref = self._new_actor(s)
            started.append((s, ref))
        try:
            self._founders = self._wait_started(started, START_TIMEOUT, lambda: None)
        except LOST as error:
            raise ShardError(f"a shard died as it started ({type(error).__name__}): see the logs of the Ray nodes "
                             "('ray logs')") from error

    def close(self) -> None:
        """Kills the actors (their nameless part files go with them) and drops the history."""
        for actor in self._actors:
            if actor is not None:
                ray.kill(actor, no_restart=True)
        self._history.close()

    def search(self, report: Callable[[LevelStats], None]) -> list[LevelStats]:
        levels: list[LevelStats] = []
        while self._founders > 0:
            start = time.perf_counter()
            sent, filed = self._run_level()
            for s in range(self._count):
                self.peak_rss[s] = max(self.peak_rss[s], sent[s].peak_rss, filed[s].peak_rss)
            stats = LevelStats(
                level=self._level, founders=self._founders, circuits=sum(e.circuits for e in sent),
                filings=sum(f.filings for f in filed), classes=sum(f.classes for f in filed),
                shuffled_bytes=sum(size for s, e in enumerate(sent) for d, size in enumerate(e.batch_bytes) if d != s),
                record_bytes=sum(sum(e.batch_bytes) for e in sent), seconds=time.perf_counter() - start)
            levels.append(stats)
            report(stats)
            self._founders = sum(f.founders for f in filed)
            self._level += 1
        return levels

    def write(self, out: str, quartz: str | None) -> int:
        """Merges the shards' parts into `out` (and `quartz`) through temporary files renamed at the end;
        returns the number of classes."""
        dumps = [actor.dump_part.remote() for actor in self._actors]
        with tempfile.TemporaryDirectory(prefix=".eqvora-merge-", dir=os.path.dirname(os.path.abspath(out))) as spool:
            local_parts = [os.path.join(spool, f"part{s}.eccs") for s in range(self._count)]
            classes = sum(self._reliably(s, partial(self._fetch_part, dumps, s, local_parts[s]))
                          for s in range(self._count))
            self._note_peaks()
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
        return classes

    # The steps of a level. Each step is submitted to every shard first, then gathered shard by shard;
    # a shard lost on the way is restarted (see `_reliably`) and its step made again.

    def _run_level(self) -> tuple[list[Extended], list[Filed]]:
        extended = [self._extend(s) for s in range(self._count)]
        sent = [self._reliably(s, partial(self._extended, extended, s)) for s in range(self._count)]
        start = time.perf_counter()
        for s in range(self._count):
            self._reliably(s, partial(self._keep, extended, s))
        self.history_seconds += time.perf_counter() - start
        # The batches travel from shard to shard; the history serves them again to a shard that failed.
        filing = [self._actors[d].file.remote(*(extended[s][d] for s in range(self._count)))
                  for d in range(self._count)]
        filed = [self._reliably(d, partial(self._filed, filing, d), restart_on_lost_objects=False)
                 for d in range(self._count)]
        return sent, filed

    def _extend(self, s: int) -> list[Any]:
        """Shard `s`'s extension step: one reference per shard's batch, then its `Extended` summary."""
        refs: list[Any] = self._actors[s].extend.options(num_returns=self._count + 1).remote()
        return refs

    def _extended(self, extended: list[list[Any]], s: int, retry: bool) -> Extended:
        if retry:
            extended[s] = self._extend(s)
        summary: Extended = ray.get(extended[s][-1])
        return summary

    def _keep(self, extended: list[list[Any]], s: int, retry: bool) -> None:
        """Copies shard `s`'s batches of this level into the history, one at a time."""
        if retry:
            extended[s] = self._extend(s)
        for d in range(self._count):
            self._history.add(self._level, d, s, ray.get(extended[s][d]))

    def _filed(self, filing: list[Any], d: int, retry: bool) -> Filed:
        if retry:
            filing[d] = self._actors[d].file.remote(*self._history.batches(self._level, d, self._count))
        summary: Filed = ray.get(filing[d])
        return summary

    def _fetch_part(self, dumps: list[Any], s: int, path: str, retry: bool) -> int:
        """Copies shard `s`'s part into `path`, fetching the next chunk while the last one is written;
        returns its number of classes."""
        if retry:
            dumps[s] = self._actors[s].dump_part.remote()
        classes, size = ray.get(dumps[s])
        actor = self._actors[s]
        with open(path, "wb") as local:
            pending: Any = actor.read_part.remote(0, CHUNK_BYTES) if size else None
            for offset in range(0, size, CHUNK_BYTES):
                chunk: bytes = ray.get(pending)
                following = offset + CHUNK_BYTES
                pending = actor.read_part.remote(following, CHUNK_BYTES) if following < size else None
                local.write(chunk)
        return int(classes)

    def _note_peaks(self) -> None:
        """Takes each actor's peak resident memory over its whole life, the merge's reading included."""
        for s, actor in enumerate(self._actors):
            try:
                self.peak_rss[s] = max(self.peak_rss[s], ray.get(actor.peak_rss.remote()))
            except LOST:
                pass  # its part is already here: the figure is only the one seen last

    # Losing and restarting shards.

    def _reliably(self, s: int, attempt: Callable[[bool], T], *, restart_on_lost_objects: bool = True) -> T:
        """`attempt(False)`; while shard `s` is lost, restarts it and makes `attempt(True)`. A step that
        lost only objects it was given (`restart_on_lost_objects` false) is made again on the same actor."""
        retry = restart = False
        for failures in range(MAX_RESTARTS + 1):
            try:
                if restart:
                    self._restart(s)
                    restart = False
                return attempt(retry)
            except LOST as error:
                if failures == MAX_RESTARTS:
                    raise ShardError(f"shard {s} of {self._count} failed {MAX_RESTARTS + 1} times in a row in level "
                                     f"{self._level} ({type(error).__name__}): see the logs of its Ray nodes "
                                     "('ray logs')") from error
                self._say(f"shard {s} of {self._count} lost in level {self._level} ({type(error).__name__}); "
                          "starting it again")
                retry = True
                restart = restart_on_lost_objects or isinstance(error, RayActorError)
        raise AssertionError("unreachable")

    def _restart(self, s: int) -> None:
        """Replaces shard `s` by a new actor that refiles, level by level, the batches the old one filed:
        the shard's state at the start of the current level."""
        ray.kill(self._actors[s], no_restart=True)
        self.restarts += 1
        self._check_room(s)
        self._actors[s], started = self._new_actor(s)
        self._wait_started([(s, started)], RESTART_TIMEOUT, partial(self._check_room, s))
        for level in range(self._level):
            ray.get(self._actors[s].file.remote(*self._history.batches(level, s, self._count)))

    def _check_room(self, s: int) -> None:
        """Stops the run when the live nodes cannot host every shard: the lost one would wait forever."""
        cpus = node_cpus()
        if places(self._cpus, cpus) < self._count:
            raise ShardError(f"shard {s} of {self._count} was lost with its node, and the nodes left in the Ray "
                             f"cluster ({describe(cpus)}) cannot host {self._count} shards of {cpu_count(self._cpus)}: "
                             "add a node to the cluster and run again, or run with fewer shards or fewer CPUs "
                             "per shard")

    def _new_actor(self, s: int) -> tuple[Any, Any]:
        """A new actor for shard `s`, and the reference to its answer to `start` (the founders of level 0)."""
        actor = self._actor_class.options(num_cpus=self._cpus, max_restarts=0).remote(
            max(1, int(self._cpus)), self._tmp_dir)
        return actor, actor.start.remote(*self._arguments, s, self._count)

    def _wait_started(self, started: list[tuple[int, Any]], timeout: float, between: Callable[[], None]) -> int:
        """The founders of level 0 of the shards `started` ((shard, reference) pairs), once each is up;
        `between` runs between two looks. The failure of a shard's start as itself."""
        deadline = time.monotonic() + timeout
        waiting = {ref: s for s, ref in started}
        founders = 0
        while waiting:
            ready, _ = ray.wait(list(waiting), num_returns=len(waiting), timeout=POLL_SECONDS)
            for ref in ready:
                waiting.pop(ref)
                founders += _founders(ref)
            if waiting:
                if time.monotonic() > deadline:
                    late = sorted(waiting.values())
                    named = f"shard {late[0]}" if len(late) == 1 else "shards " + ", ".join(map(str, late))
                    raise ShardError(f"{named} of {self._count} did not start within {timeout:.0f} s: no node of the "
                                     f"Ray cluster has {cpu_count(self._cpus)} free for each (see 'ray status'), "
                                     "or its workers cannot start")
                between()
        return founders


def _founders(started: Any) -> int:
    """A shard's answer to `start`; its error as itself, and the workers' failure to import eqvora as
    ImportError."""
    try:
        return int(ray.get(started))
    except RayTaskError as error:
        if isinstance(error.cause, Exception):
            raise error.cause from None
        raise
    except RayActorError as error:
        if "ModuleNotFoundError" in str(error) or "ImportError" in str(error):
            raise ImportError("the Ray workers cannot import eqvora and its native module: install eqvora "
                              f"on every node of the cluster ({error})") from error
        raise
