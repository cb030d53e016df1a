"""No sequence of Python calls reaches a native value that is not there or not of the class's type.

`Cls.__new__(Cls)` makes an object without a native value: every member of the class, and every call that takes
such an object as an argument, raises TypeError. And no object changes its class: its methods would read
another class's value."""

import json
import os
import subprocess
import sys

import pytest

import eqvora
from conftest import python_env, run_python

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


def test_no_object_changes_its_class():
    result = run_python("""
import eqvora
from eqvora import Circ, Gate, StateVec

class MyCirc(Circ):
    pass

class MyState(StateVec):
    pass

def refused(assign):
    try:
        assign()
    except TypeError:
        return
    raise SystemExit("assigned")

circuit = Circ([Gate.from_name("h")(0)] * 3)
mine = MyCirc([Gate.from_name("h")(0)])
refused(lambda: setattr(circuit, "__class__", StateVec))
refused(lambda: object.__dict__["__class__"].__set__(circuit, StateVec))
refused(lambda: setattr(circuit, "__class__", MyCirc))
refused(lambda: setattr(mine, "__class__", MyState))
refused(lambda: setattr(StateVec, "hash_value", Circ.__len__))
assert mine.len() == 1 and type(mine).__module__ == "__main__" and Circ.__module__ == "eqvora"
""")
    assert (result.returncode, result.stderr) == (0, "")


def test_the_private_search_shard_is_guarded_too():
    result = run_python("""
import importlib
import eqvora
from eqvora.eqvora import _distributed

shard_type = _distributed.SearchShard
try:
    shard_type.__new__(shard_type).extend()
except TypeError as error:
    assert "not initialized" in str(error)
else:
    raise SystemExit("an uninitialized shard was used")
try:
    eqvora.Circ([]).__class__ = shard_type
except TypeError:
    pass
else:
    raise SystemExit("a circuit became a shard")
importlib.reload(eqvora)  # the package seals its classes once; a reload keeps their methods
assert eqvora.Circ([]).diagram() is not None
""")
    assert (result.returncode, result.stderr) == (0, "")
