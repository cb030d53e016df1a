"""Generation past one machine: the search of `RawECCs.generate` with its class map sharded over a Ray cluster.

Needs Ray, the `ray` extra (``pip install eqvora[ray]``). Every shard is a Ray actor that owns the classes
whose key falls in its part of the 64-bit key space, and the founders of those classes. Level by level, every
shard extends its founders, sends each extension to the shard that owns its key, and files what it receives in
the order one process would. The driver only sequences the levels and gathers counts; at the end it merges the
shards' simplified, sorted parts into one collection file, byte for byte the file that
``RawECCs.generate(evaluator, gates, max_size).simplify().dump_postcard(out)`` writes (``generate_naive`` with
``naive=True``), whatever the number of shards.

    from eqvora.distributed import generate
    generate(eqvora.Evaluator(3), [h, cx, t], 7, shards=4, out="h_cx_t.eccs", address="auto")

See docs/distributed.md for running it on a cluster.
"""

from .._optional import require

require("ray", "ray", "eqvora.distributed")

from ._cluster import LevelStats, ShardError
from ._driver import RunStats, generate

__all__ = ["LevelStats", "RunStats", "ShardError", "generate"]
