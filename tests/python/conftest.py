import pytest

import eqvora


def g(name):
    """The gate whose display form is `name`."""
    return eqvora.Gate.from_name(name)


@pytest.fixture(scope="session")
def eccs():
    """The simplified classes of {h, cx, t} on two qubits up to three instructions."""
    return eqvora.RawECCs.generate(eqvora.Evaluator(2), [g("h"), g("cx"), g("t")], 3).simplify()


@pytest.fixture
def gates():
    """The built-in gates by display name."""
    names = ["i", "h", "x", "z", "y", "s", "sdg", "t", "tdg", "cx", "cz", "cy", "cs", "csdg", "swap"]
    return {name: eqvora.Gate.from_name(name) for name in names}


def internal_failure(match=None):
    """Expects an internal failure whose message equals `match` exactly (when given)."""
    import re

    return pytest.raises(eqvora.InternalFailure, match=None if match is None else "^" + re.escape(match) + "$")


def python_env(extra=None):
    """The environment of a fresh interpreter that imports this same eqvora package, with the variables of
    `extra` added."""
    import os

    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(eqvora.__file__)), **(extra or {}))
    env.pop("PYTHONUNBUFFERED", None)
    return env


def run_python(code, env=None, **kwargs):
    """Runs `code` in a fresh interpreter that imports this same eqvora package, with the variables of
    `env` added to its environment."""
    import subprocess
    import sys

    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=python_env(env), **kwargs)


def run_eqvora(*args, env=None, **kwargs):
    """Runs the command line `python -m eqvora ARGS...` in a fresh interpreter that imports this same package,
    with the variables of `env` added to its environment."""
    import subprocess
    import sys

    command = [sys.executable, "-m", "eqvora", *map(str, args)]
    return subprocess.run(command, capture_output=True, text=True, env=python_env(env), **kwargs)
