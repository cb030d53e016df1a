"""The search sharded over Ray actors writes the single-process collection byte for byte, survives a killed
shard in every step, leaves no file behind, stops cleanly on Ctrl-C and refuses bad input before Ray starts."""

import os
import re
import signal
import subprocess
import sys
import time

import pytest

import eqvora
from conftest import g, python_env, run_python

# Ray is imported by the tests that run, not at collection: the sanitizer run deselects the tests marked
# `ray` and must not load Ray's native libraries at all.
ray_test = pytest.mark.ray


def generate(*args, **kwargs):
    from eqvora.distributed import generate

    return generate(*args, **kwargs)


@pytest.fixture(scope="module")
def ray_cluster():
    """One local Ray instance of 2 CPUs for the session, whose workers import this same eqvora."""
    ray = pytest.importorskip("ray")
    package_parent = os.path.dirname(os.path.dirname(eqvora.__file__))
    ray.init(num_cpus=2, include_dashboard=False, configure_logging=False, log_to_driver=False,
             runtime_env={"env_vars": {"PYTHONPATH": package_parent}})
    yield ray.get_runtime_context().gcs_address
    ray.shutdown()


def single_process(tmp_path, evaluator, gates, max_size, naive):
    raw = (eqvora.RawECCs.generate_naive if naive else eqvora.RawECCs.generate)(evaluator, gates, max_size)
    eccs = raw.simplify()
    eccs.dump_postcard(tmp_path / "single.eccs")
    eccs.dump_quartz(tmp_path / "single.json")
    return (tmp_path / "single.eccs").read_bytes(), (tmp_path / "single.json").read_bytes(), len(eccs)


@pytest.mark.parametrize("naive", [False, True], ids=["reduced", "naive"])
@ray_test
def test_any_shard_count_writes_the_single_process_files(ray_cluster, tmp_path, naive):
    evaluator = eqvora.Evaluator(3 if not naive else 2)
    gates = [g("h"), g("cx"), g("t")]
    collection, quartz, classes = single_process(tmp_path, evaluator, gates, 4, naive)
    for shards in (1, 2, 3):
        out = tmp_path / f"{shards}.eccs"
        stats = generate(evaluator, gates, 4, shards=shards, out=out, naive=naive,
                         quartz=tmp_path / f"{shards}.json", progress=False)
        assert out.read_bytes() == collection, f"{shards} shards"
        assert (tmp_path / f"{shards}.json").read_bytes() == quartz, f"{shards} shards"
        assert stats.classes == classes == stats.levels[-1].classes
    assert not [name for name in os.listdir(tmp_path) if name.startswith(".")]  # no spool left behind


@ray_test
@pytest.mark.parametrize("step", ["_extended", "_keep", "_filed", "_fetch_part"])
def test_a_shard_killed_in_any_step_is_restarted_and_the_file_unchanged(ray_cluster, tmp_path, monkeypatch, step):
    import ray
    from eqvora.distributed import _cluster

    evaluator = eqvora.Evaluator(3)
    gates = [g("h"), g("cx"), g("t")]
    collection, _, _ = single_process(tmp_path, evaluator, gates, 4, False)
    reliably = _cluster.ShardCluster._reliably
    killed = []

    # Shard 1's actor is killed once, as the driver is about to gather `step` of level 2 (or the merge's
    # fetch of its part): its replacement refiles levels 0 and 1 from the batch history.
    def killing(cluster, s, attempt, **options):
        if s == 1 and attempt.func.__name__ == step and cluster._level >= 2 and not killed:
            killed.append(cluster._actors[s])
            ray.kill(cluster._actors[s], no_restart=True)
        return reliably(cluster, s, attempt, **options)

    monkeypatch.setattr(_cluster.ShardCluster, "_reliably", killing)
    stats = generate(evaluator, gates, 4, shards=2, out=tmp_path / "out.eccs", progress=False)
    assert killed and stats.restarts == 1
    assert (tmp_path / "out.eccs").read_bytes() == collection
    assert stats.history_bytes == sum(level.record_bytes for level in stats.levels)


@ray_test
def test_a_shard_that_keeps_dying_stops_the_run_with_a_shard_error(ray_cluster, tmp_path, monkeypatch):
    import ray
    from eqvora.distributed import ShardError, _cluster

    new_actor, reliably = _cluster.ShardCluster._new_actor, _cluster.ShardCluster._reliably

    # From level 1 on, shard 1's actor and every replacement die at once.
    def dying(cluster, s):
        actor, started = new_actor(cluster, s)
        if s == 1 and cluster._level >= 1:
            ray.kill(actor, no_restart=True)
        return actor, started

    def killing(cluster, s, attempt, **options):
        if s == 1 and cluster._level >= 1:
            ray.kill(cluster._actors[s], no_restart=True)
        return reliably(cluster, s, attempt, **options)

    monkeypatch.setattr(_cluster.ShardCluster, "_new_actor", dying)
    monkeypatch.setattr(_cluster.ShardCluster, "_reliably", killing)
    with pytest.raises(ShardError, match=r"^shard 1 of 2 failed 4 times in a row in level 1 \(ActorDiedError\)"):
        generate(eqvora.Evaluator(2), [g("h"), g("cx")], 3, shards=2, out=tmp_path / "out.eccs", progress=False)
    assert not (tmp_path / "out.eccs").exists()


@ray_test
def test_the_reported_peak_covers_the_writing_of_the_parts(ray_cluster, tmp_path, monkeypatch):
    from eqvora.distributed import _cluster, _shard

    class Bloating(_shard.ShardActor):
        def dump_part(self):
            ballast = b"\x01" * (256 << 20)  # written, so resident
            del ballast
            return super().dump_part()

    monkeypatch.setattr(_cluster, "ShardActor", Bloating)
    stats = generate(eqvora.Evaluator(2), [g("h"), g("cx")], 3, shards=2, out=tmp_path / "out.eccs", progress=False)
    assert min(stats.shard_peak_rss) > 256 << 20


@ray_test
def test_a_node_without_the_spool_folder_stops_the_run_at_its_start(ray_cluster, tmp_path, monkeypatch):
    import socket

    from eqvora.distributed import _cluster, _shard

    class Elsewhere(_shard.ShardActor):  # a node where the folder is missing
        def __init__(self, threads, tmp_dir):
            super().__init__(threads, tmp_dir + "/missing")

    monkeypatch.setattr(_cluster, "ShardActor", Elsewhere)
    with pytest.raises(OSError) as failure:
        generate(eqvora.Evaluator(2), [g("h")], 2, shards=1, out=tmp_path / "out.eccs", tmp_dir=tmp_path,
                 progress=False)
    assert str(failure.value) == (f"[Errno 2] cannot write part files in {tmp_path}/missing on node "
                                  f"{socket.gethostname()}: No such file or directory")


@ray_test
def test_a_failed_merge_leaves_no_file_behind(ray_cluster, tmp_path, monkeypatch):
    from eqvora.distributed import _cluster

    def failing(parts, path):
        assert len(parts) == 2 and all(os.path.getsize(part) for part in parts)
        raise OSError("disk full")

    monkeypatch.setattr(_cluster._native._distributed, "merge_collection_files", failing)
    spool = tmp_path / "spool"
    spool.mkdir()
    with pytest.raises(OSError, match="disk full"):
        generate(eqvora.Evaluator(2), [g("h"), g("cx")], 3, shards=2, out=tmp_path / "out.eccs", tmp_dir=spool,
                 progress=False)
    assert os.listdir(tmp_path) == ["spool"] and os.listdir(spool) == []


@ray_test
def test_ctrl_c_stops_the_run_and_its_actors(ray_cluster, tmp_path):
    import ray

    spool = tmp_path / "spool"
    spool.mkdir()
    code = f"""
import eqvora, os, ray
from eqvora.distributed import generate
ray.init(address={ray_cluster!r}, configure_logging=False, log_to_driver=False,
         runtime_env={{"env_vars": {{"PYTHONPATH": os.path.dirname(os.path.dirname(eqvora.__file__))}}}})
gates = [eqvora.Gate.from_name(name) for name in ("h", "cx", "t")]
generate(eqvora.Evaluator(3), gates, 9, shards=2, out={str(tmp_path / "out.eccs")!r}, tmp_dir={str(spool)!r})
"""
    driver = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, env=python_env())
    for line in driver.stdout:
        if line.startswith("level 3:"):
            break
    driver.send_signal(signal.SIGINT)
    _, stderr = driver.communicate(timeout=60)
    assert driver.returncode != 0 and "KeyboardInterrupt" in stderr
    assert os.listdir(tmp_path) == ["spool"] and os.listdir(spool) == []
    # Both shards' CPUs come back: no actor of the run is left.
    deadline = time.monotonic() + 30
    while ray.available_resources().get("CPU", 0) < 2 and time.monotonic() < deadline:
        time.sleep(0.2)
    assert ray.available_resources().get("CPU", 0) == 2


@ray_test
@pytest.mark.parametrize("call, error, message, ray_started", [
    ("generate(evaluator, gates, 3, shards=0, out=out)", "ValueError", "shards must be an integer of at least 1",
     False),
    ("generate(evaluator, [eqvora.Gate('mine', [], __import__('numpy').diag([1, 1j ** 0.3]))], 3, shards=1, out=out)",
     "ValueError", "gate mine is not a built-in gate", False),
    ("generate(evaluator, gates, 3, shards=1, out=missing + '/out.eccs')", "OSError",
     "Failed to create file: No such file or directory", False),
    ("generate(evaluator, gates, 3, shards=1, out=out, quartz=missing + '/out.json')", "OSError",
     "Failed to create file: No such file or directory", False),
    ("generate(evaluator, gates, 3, shards=1, out=out, tmp_dir=missing)", "OSError", "No such folder for the part files",
     False),
    ("generate(evaluator, gates, 3, shards=1, out=out, address='notanaddress')", "ValueError",
     "'notanaddress' is not the address of a Ray cluster: give HOST:PORT (for example 10.0.0.5:6379)", False),
    ("generate(evaluator, gates, 3, shards=1, out=out, address='127.0.0.1:9')", "ConnectionError",
     "cannot reach the Ray cluster at 127.0.0.1:9", False),
    # The environment's cluster is the one a run without an address uses, as the documentation says.
    ("import os; os.environ['RAY_ADDRESS'] = '127.0.0.1:9'; generate(evaluator, gates, 3, shards=1, out=out)",
     "ConnectionError", "cannot reach the Ray cluster at 127.0.0.1:9", False),
    ("ray.init(num_cpus=1, include_dashboard=False, runtime_env={'env_vars': {'PYTHONPATH': '/nonexistent'}});"
     "generate(evaluator, gates, 3, shards=1, out=out)", "ImportError", "the Ray workers cannot import eqvora", True),
    ("ray.init(num_cpus=2, include_dashboard=False);generate(evaluator, gates, 3, shards=3, out=out, cpus_per_shard=1)",
     "ValueError", "3 shards of 1 CPU do not fit on the Ray cluster, whose nodes have 2 CPUs (a shard runs on one "
     "node): give fewer CPUs per shard (at most 0.6666 places every shard) or fewer shards", True),
])
def test_bad_input_fails_before_any_work(tmp_path, call, error, message, ray_started):
    out = tmp_path / "out.eccs"
    code = f"""
import eqvora, ray
from eqvora.distributed import generate
evaluator, gates, out, missing = eqvora.Evaluator(2), [eqvora.Gate.from_name("h")], {str(out)!r}, {str(tmp_path / "no")!r}
try:
    {call}
except {error} as e:
    print(e)
print("Ray started:", ray.is_initialized())
"""
    result = run_python(code, timeout=120)
    assert message in result.stdout, result.stderr
    assert f"Ray started: {ray_started}" in result.stdout
    assert not out.exists()


@ray_test
@pytest.mark.parametrize("shards, nodes, share", [
    (2, [1, 1, 1], 1),  # not 1.5: a shard runs on one node
    (2, [4, 4], 4),
    (2, [4, 1], 2),
    (3, [2], 0.6666),  # three shares that still fit in 2 CPUs at Ray's step
    (4, [1, 1, 1], 0.5),
    (5, [8, 1], 1),
])
def test_the_default_cpu_share_places_every_shard(shards, nodes, share):
    from eqvora.distributed._placement import default_share, places

    assert default_share(shards, nodes) == share
    assert places(share, nodes) >= shards


def test_without_ray_the_import_names_the_extra():
    code = """
import sys
sys.modules["ray"] = None  # what an installation without the extra has
try:
    import eqvora.distributed
except ImportError as error:
    print(error)
"""
    assert "pip install 'eqvora[ray]'" in run_python(code).stdout


@ray_test
def test_the_command_line_generates_with_shards(tmp_path):
    from conftest import run_eqvora

    arguments = ("generate", "h,cx,t", "--qubits", 2, "--max-size", 3, "--seed", 7, "--out")
    run_eqvora(*arguments, tmp_path / "single.eccs", "--quartz-swap-free", tmp_path / "single.json")
    sharded = run_eqvora(*arguments, tmp_path / "sub/out.eccs", "--shards", 2, "--cpus-per-shard", 1,
                         "--spool", tmp_path, "--quartz-swap-free", tmp_path / "sub/out.json", timeout=120)
    assert sharded.returncode == 0, sharded.stderr
    assert (tmp_path / "sub/out.eccs").read_bytes() == (tmp_path / "single.eccs").read_bytes()
    assert (tmp_path / "sub/out.json").read_bytes() == (tmp_path / "single.json").read_bytes()
    assert "level 0: 1 founders extended" in sharded.stdout and "2 shards" in sharded.stdout
    classes = len(eqvora.ECCs.from_postcard(tmp_path / "single.eccs"))
    assert len(eqvora.ECCs.from_postcard(tmp_path / "sub/out.eccs")) == classes
    assert re.search(rf"^  classes +{classes}$", sharded.stdout, re.MULTILINE)
    for option, value in (("--ray", "auto"), ("--cpus-per-shard", 1), ("--spool", tmp_path)):
        misuse = run_eqvora("generate", "h", "--qubits", 1, "--max-size", 1, "--out", tmp_path / "x", option, value)
        assert misuse.returncode == 2 and f"{option} needs --shards" in misuse.stderr
    bad_address = run_eqvora("generate", "h", "--qubits", 1, "--max-size", 1, "--out", tmp_path / "x", "--shards", 1,
                             "--ray", "notanaddress")
    assert bad_address.returncode == 2 and bad_address.stderr.startswith(
        "eqvora: error: sharded generation failed: 'notanaddress' is not the address of a Ray cluster: give HOST:PORT")
