"""The search sharded over Ray actors writes the single-process collection byte for byte, survives a killed
shard, stops cleanly on Ctrl-C and refuses bad input before any work starts."""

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


@pytest.fixture(scope="session")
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
def test_a_killed_shard_is_restarted_and_its_level_replayed(ray_cluster, tmp_path, monkeypatch):
    import ray
    from eqvora.distributed import _driver

    evaluator = eqvora.Evaluator(3)
    gates = [g("h"), g("cx"), g("t")]
    collection, _, _ = single_process(tmp_path, evaluator, gates, 4, False)
    on_each = _driver._Cluster._on_each
    steps = []

    # Shard 1 is killed right after it was handed level 1's extension step, then level 2's filing step.
    def killing(cluster, call, summary):
        steps.append(call)
        if len(steps) not in (3, 6):
            return on_each(cluster, call, summary)

        killed = []

        def call_then_kill(actor, s):
            result = call(actor, s)
            if s == 1 and not killed:
                killed.append(actor)
                ray.kill(actor, no_restart=True)
            return result

        return on_each(cluster, call_then_kill, summary)

    monkeypatch.setattr(_driver._Cluster, "_on_each", killing)
    stats = generate(evaluator, gates, 4, shards=2, out=tmp_path / "out.eccs", progress=False)
    assert stats.restarts >= 2
    assert (tmp_path / "out.eccs").read_bytes() == collection


@ray_test
def test_ctrl_c_stops_the_run_and_its_actors(ray_cluster, tmp_path):
    import ray

    code = f"""
import eqvora, os, ray
from eqvora.distributed import generate
ray.init(address={ray_cluster!r}, configure_logging=False, log_to_driver=False,
         runtime_env={{"env_vars": {{"PYTHONPATH": os.path.dirname(os.path.dirname(eqvora.__file__))}}}})
gates = [eqvora.Gate.from_name(name) for name in ("h", "cx", "t")]
generate(eqvora.Evaluator(3), gates, 9, shards=2, out={str(tmp_path / "out.eccs")!r})
"""
    driver = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, env=python_env())
    for line in driver.stdout:
        if line.startswith("level 3:"):
            break
    driver.send_signal(signal.SIGINT)
    _, stderr = driver.communicate(timeout=60)
    assert driver.returncode != 0 and "KeyboardInterrupt" in stderr
    assert not (tmp_path / "out.eccs").exists()
    # Both shards' CPUs come back: no actor of the run is left.
    deadline = time.monotonic() + 30
    while ray.available_resources().get("CPU", 0) < 2 and time.monotonic() < deadline:
        time.sleep(0.2)
    assert ray.available_resources().get("CPU", 0) == 2


@ray_test
@pytest.mark.parametrize("call, error, message", [
    ("generate(evaluator, gates, 3, shards=0, out=out)", "ValueError", "shards must be an integer of at least 1"),
    ("generate(evaluator, gates, 3, shards=1, out=out, address='127.0.0.1:9')", "ConnectionError",
     "cannot reach the Ray cluster at 127.0.0.1:9"),
    ("generate(evaluator, [eqvora.Gate('mine', [], __import__('numpy').diag([1, 1j ** 0.3]))], 3, shards=1, out=out)", "ValueError",
     "gate mine is not a built-in gate"),
    ("ray.init(num_cpus=1, include_dashboard=False, runtime_env={'env_vars': {'PYTHONPATH': '/nonexistent'}});"
     "generate(evaluator, gates, 3, shards=1, out=out)", "ImportError", "the Ray workers cannot import eqvora"),
])
def test_bad_input_fails_before_any_work(tmp_path, call, error, message):
    out = tmp_path / "out.eccs"
    code = f"""
import eqvora, ray
from eqvora.distributed import generate
evaluator, gates, out = eqvora.Evaluator(2), [eqvora.Gate.from_name("h")], {str(out)!r}
try:
    {call}
except {error} as e:
    print(e)
"""
    result = run_python(code, timeout=120)
    assert message in result.stdout, result.stderr
    assert not out.exists()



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
    sharded = run_eqvora(*arguments, tmp_path / "sub/out.eccs", "--shards", 2,
                         "--quartz-swap-free", tmp_path / "sub/out.json", timeout=120)
    assert sharded.returncode == 0, sharded.stderr
    assert (tmp_path / "sub/out.eccs").read_bytes() == (tmp_path / "single.eccs").read_bytes()
    assert (tmp_path / "sub/out.json").read_bytes() == (tmp_path / "single.json").read_bytes()
    assert "level 0: 1 founders extended" in sharded.stdout and "2 shards" in sharded.stdout
    classes = len(eqvora.ECCs.from_postcard(tmp_path / "single.eccs"))
    assert len(eqvora.ECCs.from_postcard(tmp_path / "sub/out.eccs")) == classes
    assert re.search(rf"^  classes +{classes}$", sharded.stdout, re.MULTILINE)
    misuse = run_eqvora("generate", "h", "--qubits", 1, "--max-size", 1, "--out", tmp_path / "x", "--ray", "auto")
    assert misuse.returncode == 2 and "--ray needs --shards" in misuse.stderr
