"""`Cls.__new__(Cls)` makes an object without a native value. No sequence of Python calls may reach that value:
every member of the class, and every call that takes such an object as an argument, raises TypeError."""

import json
import os
import subprocess
import sys

import pytest

import eqvora
from conftest import python_env

PROBE = os.path.join(os.path.dirname(__file__), "uninitialized_probe.py")
NOT_INITIALIZED = "TypeError: {} object is not initialized: it was made by __new__ without __init__"
UNCONSTRUCTIBLE = ["ECC", "ECCs", "IdentityProver"]


def probe(name):
    """The outcome of every probed call, from a fresh interpreter that must exit cleanly."""
    result = subprocess.run([sys.executable, PROBE, name], capture_output=True, text=True, env=python_env())
    assert result.returncode == 0, result.stderr[-2000:]
    return json.loads(result.stdout.splitlines()[-1])


@pytest.mark.parametrize("name", [name for name in eqvora.__all__ if name not in UNCONSTRUCTIBLE])
def test_every_use_of_an_uninitialized_object_raises_type_error(name):
    outcomes = probe(name)
    assert outcomes.pop("__new__").startswith("returned ")
    assert outcomes.pop("__init__ after __new__") == "ok"
    assert outcomes
    refused = NOT_INITIALIZED.format(name)
    assert {call: outcome for call, outcome in outcomes.items() if outcome != refused} == {}


@pytest.mark.parametrize("name", UNCONSTRUCTIBLE)
def test_classes_without_a_constructor_cannot_be_made(name):
    assert probe(name)["__new__"].startswith("TypeError: ")
    with pytest.raises(TypeError):
        getattr(eqvora, name)()
