import pytest

import eqvora


@pytest.fixture
def gates():
    """The built-in gates by display name."""
    names = ["i", "h", "x", "z", "y", "s", "sdg", "t", "tdg", "cx", "cz", "cy", "cs", "csdg", "swap"]
    return {name: eqvora.Gate.from_name(name) for name in names}


def internal_failure(match=None):
    """Expects an internal failure whose message equals `match` exactly (when given)."""
    import re

    return pytest.raises(eqvora.InternalFailure, match=None if match is None else "^" + re.escape(match) + "$")


def run_python(code, env=None, **kwargs):
    """Runs `code` in a fresh interpreter that imports this same eqvora package, with the variables of
    `env` added to its environment."""
    import os
    import subprocess
    import sys

    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(eqvora.__file__)), **(env or {}))
    env.pop("PYTHONUNBUFFERED", None)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, **kwargs)
