"""The sharded search on several Ray nodes of this machine: a node lost with a shard is survived, with the
same file, when another node can host the shard, and otherwise stops the run soon, naming the shard."""

import os
import time

import pytest

import eqvora
from conftest import g

pytestmark = pytest.mark.ray


@pytest.fixture
def cluster():
    """A Ray cluster of this test alone, whose head (the driver's node) has no CPU, so that no shard runs
    there; the test adds its nodes. Lost nodes are noticed within a few seconds."""
    ray = pytest.importorskip("ray")
    from ray.cluster_utils import Cluster

    nodes = Cluster(initialize_head=True, head_node_args={
        "num_cpus": 0, "include_dashboard": False,
        "_system_config": {"health_check_period_ms": 1000, "health_check_failure_threshold": 3}})
    yield nodes
    ray.shutdown()
    nodes.shutdown()


def connect(cluster, cpus_per_node):
    import ray

    workers = [cluster.add_node(num_cpus=cpus) for cpus in cpus_per_node]
    cluster.wait_for_nodes()
    ray.init(address=cluster.address, configure_logging=False, log_to_driver=False,
             runtime_env={"env_vars": {"PYTHONPATH": os.path.dirname(os.path.dirname(eqvora.__file__))}})
    return workers


def losing_the_node_of_shard_1(cluster, monkeypatch, lost_at):
    """Removes, as the driver is about to gather level 2's filings, the node that runs shard 1 (its
    processes killed at once) and waits until the cluster knows; `lost_at` receives the time."""
    import ray
    from eqvora.distributed import _cluster

    reliably = _cluster.ShardCluster._reliably

    def losing(shards, s, attempt, **options):
        if s == 1 and attempt.func.__name__ == "_filed" and shards._level == 2 and not lost_at:
            node_id = ray.get(shards._actors[1].__ray_call__.remote(
                lambda _: ray.get_runtime_context().get_node_id()))
            node = next(node for node in cluster.worker_nodes if node.node_id == node_id)
            cluster.remove_node(node, allow_graceful=False)
            lost_at.append(time.monotonic())
            # A small run would end before the cluster notices; a large one meets the loss in any step.
            while any(n["NodeID"] == node_id and n["Alive"] for n in ray.nodes()):
                time.sleep(0.2)
        return reliably(shards, s, attempt, **options)

    monkeypatch.setattr(_cluster.ShardCluster, "_reliably", losing)


def test_a_lost_node_is_survived_when_another_node_hosts_its_shard(cluster, tmp_path, monkeypatch):
    from eqvora.distributed import generate

    # Three nodes of one CPU: by default each of two shards takes one CPU, and the third node is spare.
    connect(cluster, [1, 1, 1])
    evaluator, gates = eqvora.Evaluator(3), [g("h"), g("cx"), g("t")]
    eqvora.RawECCs.generate(evaluator, gates, 4).simplify().dump_postcard(tmp_path / "single.eccs")
    lost_at = []
    losing_the_node_of_shard_1(cluster, monkeypatch, lost_at)
    stats = generate(evaluator, gates, 4, shards=2, out=tmp_path / "out.eccs", progress=False)
    assert lost_at and stats.restarts >= 1
    assert (tmp_path / "out.eccs").read_bytes() == (tmp_path / "single.eccs").read_bytes()


def test_a_lost_node_that_no_node_can_replace_stops_the_run_soon(cluster, tmp_path, monkeypatch):
    from eqvora.distributed import ShardError, generate

    connect(cluster, [1, 1])
    lost_at = []
    losing_the_node_of_shard_1(cluster, monkeypatch, lost_at)
    with pytest.raises(ShardError, match=r"^shard 1 of 2 was lost with its node, and the nodes left in the Ray "
                                         r"cluster \(1 CPU\) cannot host 2 shards of 1 CPU: add a node"):
        generate(eqvora.Evaluator(3), [g("h"), g("cx"), g("t")], 4, shards=2, out=tmp_path / "out.eccs",
                 progress=False)
    assert time.monotonic() - lost_at[0] < 60
    assert not (tmp_path / "out.eccs").exists()
