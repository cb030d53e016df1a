"""Arbitrary Python structures and arrays fed to the constructors that read outside input: they may be
refused with an ordinary exception or an internal failure, but never crash the process."""

import numpy as np
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import eqvora

SETTINGS = settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])

GATE_NAMES = ["h", "x", "cx", "swap", "rz(pi/3)", "t", "nogate", "", "h\x00"]
scalars = st.one_of(
    st.none(), st.booleans(), st.integers(min_value=-(2**70), max_value=2**70), st.floats(),
    st.sampled_from(GATE_NAMES), st.binary(max_size=4),
)
structures = st.recursive(
    scalars,
    lambda inner: st.one_of(
        st.lists(inner, max_size=4),
        st.tuples(inner, inner),
        st.dictionaries(st.sampled_from(["instrs", "perm", "raw", "other"]), inner, max_size=3),
    ),
    max_leaves=12,
)
instr_like = st.tuples(st.sampled_from(GATE_NAMES), st.tuples(st.integers(0, 300), st.integers(0, 300)))
identity_like = st.fixed_dictionaries({
    "instrs": st.lists(st.one_of(instr_like, structures), max_size=6),
    "perm": st.one_of(st.fixed_dictionaries({"raw": st.integers(0, 2**32 - 1)}), structures),
})


def exercise(identity):
    """Every read-only operation that must cope with an unchecked identity."""
    str(identity), repr(identity), hash(identity), len(identity), identity.pythonize()
    for gate_id in range(len(identity) + 1):
        for method in (identity.qargs_forward, identity.qargs_backward):
            try:
                method(gate_id)
            except eqvora.InternalFailure:
                pass
    try:
        identity.check()
    except eqvora.InternalFailure:
        pass


@SETTINGS
@given(st.one_of(structures, identity_like))
def test_from_python_never_crashes(obj):
    try:
        identity = eqvora.IdentityCirc.from_python(obj)
    except (TypeError, ValueError, KeyError, OverflowError, eqvora.InternalFailure):
        return
    exercise(identity)


@SETTINGS
@given(
    hnp.arrays(
        dtype=st.sampled_from([np.complex128, np.float64, np.complex64, np.int64]),
        shape=hnp.array_shapes(min_dims=0, max_dims=3, min_side=0, max_side=5),
        elements={"allow_nan": True, "allow_infinity": True},
    ),
    st.booleans(),
)
def test_gate_construction_never_crashes(array, transpose):
    if transpose and array.ndim == 2:
        array = array.T
    try:
        gate = eqvora.Gate("hostile", ["theta"], array)
    except (TypeError, eqvora.InternalFailure):
        return
    assert gate.matrix.shape == array.shape
    state = eqvora.StateVec.random(3)
    qubits = list(range(gate.nqargs))
    try:
        state *= eqvora.Instr(gate, qubits)
    except eqvora.InternalFailure:
        pass


QASM_TOKENS = ["OPENQASM 2.0;\n", "OPENQASM 3.0;\n", 'include "qelib1.inc";\n', 'include "stdgates.inc";\n',
               'include "', "include ", "qreg q[", "qubit[", "qubit q;", "]", " q;", "1", "2", "9", "100000000000",
               "h q[0];", "cx q[0], q[1];", "gate g a { h a; }\n", "g q[0];", "/*", "*/", "//", "\n", "$", "$1",
               "p(pi/7) q[0];", "(", ")", "{", "}", ";", "measure q[0] -> c[0];", "creg c[1];", "bit[1] c;"]


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.lists(st.sampled_from(QASM_TOKENS), max_size=14).map("".join))
def test_from_qasm_refuses_any_text_with_value_error(text):
    import pytest

    pytest.importorskip("qiskit")
    from eqvora import interop

    try:
        interop.from_qasm(text)
    except ValueError:
        pass
