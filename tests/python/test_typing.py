import runpy
import subprocess
import sys
from pathlib import Path

import pytest

import eqvora
from conftest import python_env

HERE = Path(__file__).parent
PACKAGE = Path(eqvora.__file__).parent


def run_tool(*args, cwd):
    command = [sys.executable, "-m", *map(str, args)]
    return subprocess.run(command, cwd=cwd, env=python_env(), capture_output=True, text=True)


def test_package_and_example_pass_mypy_strict(tmp_path):
    pytest.importorskip("mypy")
    example = HERE / "typing_example.py"
    result = run_tool("mypy", "--strict", "--cache-dir", tmp_path / "cache", PACKAGE, example, cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_stubs_match_the_native_module(tmp_path):
    pytest.importorskip("mypy")
    result = run_tool("mypy.stubtest", "eqvora", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_typing_example_runs():
    runpy.run_path(str(HERE / "typing_example.py"), run_name="__main__")
