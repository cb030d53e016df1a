"""The batches every shard has filed, level by level, kept by the driver in one spool file: what rebuilds a
shard whose actor died, even when its node took the batches in Ray's object store with it."""

from __future__ import annotations

import os
import tempfile


class BatchHistory:
    """An append-only spool file of batches in a temporary folder of `tmp_dir`, indexed by (level,
    receiving shard, sending shard). A batch fetched twice (after its sender was restarted) is appended
    again and the index points at the new copy; the bytes are the same."""

    def __init__(self, tmp_dir: str | None) -> None:
        self._file = tempfile.TemporaryFile(prefix="eqvora-history-", dir=tmp_dir)
        self._index: dict[tuple[int, int, int], tuple[int, int]] = {}
        self._end = 0
        self.bytes = 0  # bytes of the batches kept (copies not counted)

    def add(self, level: int, receiver: int, sender: int, batch: bytes) -> None:
        self._file.seek(self._end)
        self._file.write(batch)
        if (level, receiver, sender) not in self._index:
            self.bytes += len(batch)
        self._index[level, receiver, sender] = (self._end, len(batch))
        self._end += len(batch)

    def batches(self, level: int, receiver: int, senders: int) -> list[bytes]:
        """The batches `receiver` filed in `level`, from each of the `senders` shards in order."""
        self._file.flush()
        return [self._read(*self._index[level, receiver, sender]) for sender in range(senders)]

    def _read(self, offset: int, size: int) -> bytes:
        # One read returns at most about 2 GiB on Linux.
        chunks = []
        while size > 0:
            chunk = os.pread(self._file.fileno(), size, offset)
            if not chunk:
                raise OSError(f"the spool file of the batch history ends before byte {offset + size:,}")
            chunks.append(chunk)
            offset += len(chunk)
            size -= len(chunk)
        return b"".join(chunks)

    def close(self) -> None:
        self._file.close()
