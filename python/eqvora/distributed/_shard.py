"""The Ray actor of one search shard: a thin wrapper of the native `SearchShard` that also serves the
shard's simplified part of the collection to the driver in chunks."""

from __future__ import annotations

import os
import resource
import socket
import tempfile
from typing import IO, Any, NamedTuple

from ..eqvora import Evaluator


# Classes simplified at a time when a shard writes its part: about 130 bytes each while in memory.
RUN_CLASSES = 1 << 18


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


def peak_rss() -> int:
    """The process's peak resident memory so far (the kernel's high-water mark), in bytes."""
    # Linux reports kilobytes.
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def nameless_file(tmp_dir: str | None) -> IO[bytes]:
    """A file of `tmp_dir` that has no name: it goes with the process, however the process ends."""
    return tempfile.TemporaryFile(prefix="eqvora-part-", dir=tmp_dir)


def descriptor_path(file: IO[bytes]) -> str:
    """A path that opens `file` itself, for the native writers, which take paths."""
    return f"/proc/self/fd/{file.fileno()}"


class ShardActor:
    """Shard `index` of `count`; made a Ray actor by the driver (`ray.remote(ShardActor)`)."""

    def __init__(self, threads: int, tmp_dir: str | None) -> None:
        # The worker pool sizes itself on first use: as many threads as the shard was given CPUs.
        os.environ.setdefault("EQVORA_NUM_THREADS", str(threads))
        self._tmp_dir = tmp_dir
        self._shard: Any = None
        self._part: IO[bytes] | None = None

    def start(self, evaluator: Evaluator, gate_names: list[str], max_size: int, naive: bool, index: int, count: int) -> int:
        """Makes the native shard; returns the founders of level 0. A method rather than the constructor,
        so that its errors reach the driver as themselves (ValueError for a gate this process lacks, OSError
        for a folder of part files it cannot write)."""
        from ..eqvora import Gate, _distributed

        try:
            nameless_file(self._tmp_dir).close()
        except OSError as error:
            raise OSError(error.errno, f"cannot write part files in {self._tmp_dir or tempfile.gettempdir()} on "
                                       f"node {socket.gethostname()}: {error.strerror}") from None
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
        return (*batches, Extended(circuits, tuple(len(batch) for batch in batches), peak_rss()))

    def file(self, *batches: bytes) -> Filed:
        filings: int = self._shard.file(list(batches))
        return Filed(filings, self._shard.founders(), self._shard.classes(), peak_rss())

    def dump_part(self) -> tuple[int, int]:
        """Writes the shard's part of the collection to a nameless local file; returns its classes and
        bytes. The classes are simplified in sorted runs of at most `RUN_CLASSES`, merged into the part,
        so that only one run's simplified classes are in memory beside the shard's."""
        from ..eqvora import _distributed

        self.drop_part()
        classes: int = self._shard.classes()
        self._part = nameless_file(self._tmp_dir)
        run_count = -(-classes // RUN_CLASSES)
        if run_count <= 1:
            self._shard.dump_runs([descriptor_path(self._part)])
        else:
            runs = [nameless_file(self._tmp_dir) for _ in range(run_count)]
            try:
                paths = [descriptor_path(run) for run in runs]
                self._shard.dump_runs(paths)
                _distributed.merge_collection_files(paths, descriptor_path(self._part))
            finally:
                for run in runs:
                    run.close()
        return classes, os.fstat(self._part.fileno()).st_size

    def read_part(self, offset: int, size: int) -> bytes:
        assert self._part is not None, "dump_part comes first"
        return os.pread(self._part.fileno(), size, offset)

    def drop_part(self) -> None:
        if self._part is not None:
            self._part.close()
            self._part = None

    def peak_rss(self) -> int:
        return peak_rss()
