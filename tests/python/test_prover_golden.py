"""The prover's results on fixed collections stay exactly what they were when golden/ was recorded (see
prover_golden.py), with one worker thread and with two: faster code must not change a single byte."""

import json
import pathlib
import subprocess
import sys

import pytest

from conftest import python_env

HERE = pathlib.Path(__file__).parent


@pytest.mark.parametrize("threads", ["1", "2"])
def test_prover_matches_the_golden_files(threads, tmp_path):
    summary = tmp_path / "summary.json"
    result = subprocess.run(
        [sys.executable, str(HERE / "prover_golden.py"), str(summary)],
        capture_output=True, text=True, env=python_env({"EQVORA_NUM_THREADS": threads}), timeout=600,
    )
    assert result.returncode == 0, result.stderr
    golden = json.loads((HERE / "golden" / "prover.json").read_text())
    got = json.loads(summary.read_text())
    for name in golden:
        assert got[name]["assumptions"] == golden[name]["assumptions"], name
        assert got[name]["proofs"] == golden[name]["proofs"], name
        assert got[name]["prover_file_sha256"] == golden[name]["prover_file_sha256"], name
    assert got == golden
    assert result.stdout == (HERE / "golden" / "prover_stdout.txt").read_text()
