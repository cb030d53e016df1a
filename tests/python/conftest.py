import os
import sys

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


def varint(value):
    """The variable-length form of a stored unsigned integer."""
    out = bytearray()
    while value >= 0x80:
        out.append(value & 0x7F | 0x80)
        value >>= 7
    return bytes(out + bytes([value]))


def collection_bytes(classes, nqubits):
    """A collection file, by hand: `classes` is a list of classes, each a list of circuits, each a list of
    instructions (gate name, first qubit[, second qubit]); every circuit has the identity permutation of
    `nqubits` entries (at most eight)."""
    perm = nqubits << 24 | sum(q << 3 * q for q in range(nqubits))
    data = varint(len(classes))
    for circuits in classes:
        data += varint(len(circuits))
        for instrs in circuits:
            data += varint(len(instrs))
            for gate, *qubits in instrs:
                data += varint(len(gate.encode())) + gate.encode() + bytes((qubits + [0xFF, 0xFF])[:2])
            data += varint(perm)
    return data + varint(nqubits)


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


class _HeldFiles:
    """Collects the collections and provers that test code holds: values returned by, and locals of,
    functions defined in tests/, seen through sys.monitoring as each such function returns."""

    TESTS_DIR = os.path.dirname(os.path.abspath(__file__))

    def __init__(self):
        self.values = {}

    def on_return(self, code, offset, value):
        if not code.co_filename.startswith(self.TESTS_DIR):
            return sys.monitoring.DISABLE
        for candidate in (value, *sys._getframe(1).f_locals.values()):
            if isinstance(candidate, (eqvora.ECCs, eqvora.IdentityProver)):
                self.values[id(candidate)] = candidate
        return None


@pytest.fixture(scope="session")
def _held_files():
    monitoring = sys.monitoring
    # Tool ids 3 and 4 belong to no kind of tool; take one that nothing else (a debugger, hypothesis) uses.
    tool = next(t for t in (4, 3) if monitoring.get_tool(t) is None)
    held = _HeldFiles()
    monitoring.use_tool_id(tool, "eqvora round trips")
    monitoring.register_callback(tool, monitoring.events.PY_RETURN, held.on_return)
    monitoring.set_events(tool, monitoring.events.PY_RETURN)
    yield held
    monitoring.set_events(tool, monitoring.events.NO_EVENTS)
    monitoring.register_callback(tool, monitoring.events.PY_RETURN, None)
    monitoring.free_tool_id(tool)


@pytest.fixture(autouse=True)
def every_file_eqvora_writes_loads_again(_held_files, tmp_path_factory):
    """After each test, every collection and prover the test held is written and read back, and must come
    back equal: eqvora must load every file it writes."""
    _held_files.values.clear()
    yield
    path = tmp_path_factory.getbasetemp() / "round_trip.bin"
    for value in _held_files.values.values():
        value.dump_postcard(str(path))
        if isinstance(value, eqvora.ECCs):
            assert eqvora.ECCs.from_postcard(str(path)) == value
        else:
            loaded = eqvora.IdentityProver.from_postcard(str(path))
            assert loaded.get_assumed() == value.get_assumed()
            size = path.stat().st_size
            loaded.dump_postcard(str(path))
            assert path.stat().st_size == size
    _held_files.values.clear()


@pytest.fixture(autouse=True)
def every_collection_certifies(request, every_file_eqvora_writes_loads_again, _held_files):
    """After each test, exact certification refutes no class of a collection the test held, nor any
    assumption of a prover it held (a test that makes false ones on purpose says so with its mark)."""
    yield
    if request.node.get_closest_marker("holds_false_classes"):
        return
    for value in _held_files.values.values():
        assert value.certify().refuted == [], f"exact certification refutes part of {value!r}"
