"""Where the shards fit: the CPUs each shard reserves, chosen or checked against the nodes of the cluster.
A shard is one actor, so it runs on one node: a share fits as many times on a node as the node's CPUs hold
it whole, and a share that fits fewer times than there are shards would leave a shard waiting forever."""

from __future__ import annotations

import math
from typing import Any

import ray

# Ray counts resources in steps of 1/10,000: a share is rounded down to that step, so that k shares of
# 1/k still fit in one CPU.
RESOURCE_STEP = 10_000


def node_cpus() -> list[float]:
    """The CPUs of each live node of the cluster that has any, largest first."""
    nodes: list[dict[str, Any]] = ray.nodes()  # type: ignore[no-untyped-call]
    cpus = (node["Resources"].get("CPU", 0.0) for node in nodes if node["Alive"])
    return sorted((cpu for cpu in cpus if cpu > 0), reverse=True)


def places(share: float, cpus: list[float]) -> int:
    """How many shards of `share` CPUs the nodes of `cpus` can host."""
    return sum(math.floor(node / share + 1e-9) for node in cpus)


def default_share(shards: int, cpus: list[float]) -> float:
    """The largest share that places every shard: some node's CPUs split k ways, in whole CPUs when that
    is one or more, else rounded down to Ray's step."""
    candidates = {_rounded(node / k) for node in cpus for k in range(1, shards + 1)}
    for share in sorted(candidates - {0.0}, reverse=True):
        if places(share, cpus) >= shards:
            return share
    raise ValueError(f"the Ray cluster has no CPU to run {shards} shards on: its nodes have {describe(cpus)}")


def _rounded(share: float) -> float:
    return float(math.floor(share)) if share >= 1 else math.floor(share * RESOURCE_STEP) / RESOURCE_STEP


def shard_cpus(shards: int, cpus_per_shard: float | None) -> float:
    """The CPUs each shard reserves: `cpus_per_shard`, once checked to place every shard, or the default."""
    cpus = node_cpus()
    if cpus_per_shard is None:
        return default_share(shards, cpus)
    if places(cpus_per_shard, cpus) < shards:
        raise ValueError(f"{shards} shards of {cpu_count(cpus_per_shard)} do not fit on the Ray cluster, whose nodes "
                         f"have {describe(cpus)} (a shard runs on one node): give fewer CPUs per shard "
                         f"(at most {default_share(shards, cpus):g} places every shard) or fewer shards")
    return cpus_per_shard


def describe(cpus: list[float]) -> str:
    """The CPUs of nodes, as in "4, 2 CPUs"."""
    if not cpus:
        return "no CPUs"
    return ", ".join(f"{node:g}" for node in cpus[:-1]) + (", " if len(cpus) > 1 else "") + cpu_count(cpus[-1])


def cpu_count(cpus: float) -> str:
    return f"{cpus:g} CPU" + ("s" if cpus > 1 else "")
