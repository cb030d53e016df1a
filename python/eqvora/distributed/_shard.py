"""The Ray actor of one search shard: a thin wrapper of the native `SearchShard` that also serves the
shard's simplified part of the collection to the driver in chunks."""

from __future__ import annotations

import os
import resource
import shutil
import tempfile
from typing import Any, NamedTuple

from ..eqvora import Evaluator


class Extended(NamedTuple):
    """What the driver learns of one shard's extension step (the batches themselves go to the shards)."""

    circuits: int  # extensions evaluated
    batch_bytes: tuple[int, ...]  # the size of the batch sent to each shard
    peak_rss: int  # the process's peak resident memory so far, in bytes


class Filed(NamedTuple):
    """What the driver learns of one shard's filing step."""

    filings: int
    founders: int  # founders to extend in the next level
    classes: int  # classes the shard owns
    peak_rss: int


def _peak_rss() -> int:
    # Linux reports kilobytes.
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


class ShardActor:
    """Shard `index` of `count`; made a Ray actor by the driver (`ray.remote(ShardActor)`)."""

    def __init__(self, threads: int) -> None:
        # The worker pool sizes itself on first use: as many threads as the shard was given CPUs.
        os.environ.setdefault("EQVORA_NUM_THREADS", str(threads))
        self._shard: Any = None
        self._part_dir: str | None = None

    def start(self, evaluator: Evaluator, gate_names: list[str], max_size: int, naive: bool, index: int, count: int) -> int:
        """Makes the native shard; returns the founders of level 0. A method rather than the constructor,
        so that its errors reach the driver as themselves (ValueError for a gate this process lacks)."""
        from ..eqvora import Gate, _distributed

        gates = []
        for name in gate_names:
            gate = Gate.from_name(name)
            if gate is None:
                raise ValueError(f"gate {name} is not a built-in gate: the shards can only look built-in gates "
                                 "up by name")
            gates.append(gate)
        self._shard = _distributed.SearchShard(evaluator, gates, max_size, naive, index, count)
        return int(self._shard.founders())

    def extend(self) -> tuple[Any, ...]:
        """This level's batches, one per shard, then their `Extended` summary."""
        circuits: int = self._shard.founders() * self._shard.instructions()
        batches = self._shard.extend()
        return (*batches, Extended(circuits, tuple(len(batch) for batch in batches), _peak_rss()))

    def file(self, *batches: bytes) -> Filed:
        filings: int = self._shard.file(list(batches))
        return Filed(filings, self._shard.founders(), self._shard.classes(), _peak_rss())

    def dump_part(self) -> tuple[int, int]:
        """Writes the shard's part of the collection to a local file; returns its classes and bytes."""
        self.drop_part()
        self._part_dir = tempfile.mkdtemp(prefix="eqvora-part-")
        path = os.path.join(self._part_dir, "part.eccs")
        classes: int = self._shard.dump_part(path)
        return classes, os.path.getsize(path)

    def read_part(self, offset: int, size: int) -> bytes:
        assert self._part_dir is not None, "dump_part comes first"
        with open(os.path.join(self._part_dir, "part.eccs"), "rb") as part:
            part.seek(offset)
            return part.read(size)

    def drop_part(self) -> None:
        if self._part_dir is not None:
            shutil.rmtree(self._part_dir, ignore_errors=True)
            self._part_dir = None
