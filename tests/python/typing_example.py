"""A script over the whole public API, type-checked with `mypy --strict` by test_typing.py and also run.

`assert_type` pins the type of every result, so a stub that is looser or wrong fails the check; each
`# type: ignore[...]` marks a call that the stubs must refuse (strict mode reports an ignore that is unused).
"""

import tempfile
from pathlib import Path
from typing import Literal, assert_type

import numpy as np
from numpy.typing import NDArray

import eqvora


def gates_and_instructions() -> None:
    h = eqvora.Gate.from_name("h")
    assert h is not None
    assert_type(h.name, str)
    assert_type(h.params, list[str])
    assert_type(h.params_f, list[float])
    assert_type(h.matrix, NDArray[np.complex128])
    assert_type(h.nqargs, int)
    assert_type(h.adjoint(), eqvora.Gate)
    assert_type(eqvora.Gate.from_name("nope"), eqvora.Gate | None)
    mine = eqvora.Gate("mine", ["pi/7"], np.eye(2, dtype=np.complex128))
    assert_type(mine, eqvora.Gate)
    instr = h(0)
    assert_type(instr, eqvora.Instr)
    assert_type(instr.qargs, bytes)
    assert_type(instr.apply_permutation((1, 0)), eqvora.Instr)
    assert_type(instr.pass_mask(0b1), int | None)
    assert_type(instr.position_of_qubit(0), Literal[0, 1] | None)
    assert_type(eqvora.Instr(h, [1]).disjoint(instr), bool)
    argument = eqvora.Argument("q", 0)
    assert_type(h(argument), eqvora.Instruction)
    high = eqvora.Instruction(h, [("q", 0)])
    high.qargs = [argument]
    assert_type(high.qargs, list[eqvora.Argument])
    assert_type(hash(high), int)


def states_and_evaluation() -> None:
    h = eqvora.Gate.from_name("h")
    assert h is not None
    state = eqvora.StateVec([1.0, 0.0], np.zeros(2))
    state *= h(0)
    assert_type(state[1], complex)
    state[0] = 1
    assert_type(state.hash_value(), int)
    assert_type(eqvora.StateVec.random(2).check(), bool)
    best, front, back, forward = eqvora.Evaluator(2).evaluate([h(0)])
    assert_type(best, eqvora.StateVec)
    assert_type(front, tuple[int, ...])
    assert_type(back, tuple[int, ...])
    assert_type(forward, eqvora.StateVec)


def collections_and_files(folder: Path) -> None:
    h, cx = eqvora.Gate.from_name("h"), eqvora.Gate.from_name("cx")
    assert h is not None and cx is not None
    evaluator = eqvora.Evaluator(2)
    raw = eqvora.RawECCs.generate(evaluator, [h, cx], 2)
    assert_type(raw.find_equivalents(evaluator, [h(0), h(0)]), list[eqvora.Circ] | None)
    assert_type(raw.compute_next_key(evaluator, evaluator.initial_key(), h(0)), int | None)
    eccs = raw.simplify()
    assert_type(eccs.check(), list[eqvora.ECC])
    assert_type(eccs.to_list()[0].circuits(), list[list[eqvora.Instr]])
    assert_type(eccs.filter_single(), eqvora.ECCs)
    assert_type(eccs[-1], eqvora.ECC)
    assert_type(eccs[1:], list[eqvora.ECC])
    assert_type([ecc for ecc in eccs], list[eqvora.ECC])
    path = str(folder / "eccs.bin")
    eccs.dump_postcard(path)
    assert eqvora.ECCs.from_postcard(path) == eccs
    for identity, left, right in eccs.to_identity_circuits():
        assert_type(identity, eqvora.IdentityCirc)
        assert_type(left + right, eqvora.Circ)
    assert_type(eqvora.Circ([h(0)]).len(), int)
    quartz = str(folder / "eccs.json")
    eccs.dump_quartz(quartz)
    assert_type(eqvora.ECCs.from_quartz(quartz, 2), eqvora.ECCs)
    assert_type(eqvora.ECCs.from_quartz(quartz, check=False), eqvora.ECCs)
    outcome = eccs.certify()
    assert_type(outcome, eqvora.Certification)
    assert_type(outcome.certified, list[int])
    assert_type(outcome.refuted, list[tuple[int, str]])
    assert outcome.not_certifiable == []
    assert_type(eqvora.ECCs.from_circuits([[eqvora.Circ([h(0), h(0)]), eqvora.Circ([])]]), eqvora.ECCs)
    assert_type(eqvora.Circ([cx(0, 1)]).diagram(), str)


def circuits_and_identities() -> None:
    cx = eqvora.Gate.from_name("cx")
    assert cx is not None
    swap = eqvora.Circ([cx(0, 1), cx(1, 0), cx(0, 1)], [1, 0])
    assert_type(swap.representative_with_perm(), tuple[eqvora.Circ, tuple[int, ...]])
    assert_type(swap[-1], eqvora.Instr)
    assert_type(swap < swap.inverse(), bool)
    identity = swap.rotate_representative()
    assert_type(identity, eqvora.IdentityCirc)
    assert_type(identity.qargs_forward(0), list[int])
    serialized = identity.pythonize()
    assert_type(serialized["perm"]["raw"], int)
    assert eqvora.IdentityCirc.from_python(serialized) == identity
    assert_type(identity.inner, eqvora.Circ)
    assert_type(identity.certify(), bool)
    proof = eqvora.Proof([(identity, None)])
    assert_type(len(proof), int)
    for entry, dependency in proof:
        assert_type(entry, eqvora.IdentityCirc)
        assert_type(dependency, tuple[int, int] | None)


def failures() -> None:
    try:
        eqvora.Circ([], [0, 0])
    except eqvora.InternalFailure as failure:
        assert_type(failure, eqvora.InternalFailure)
        assert isinstance(failure, BaseException) and not isinstance(failure, Exception)


def refused_by_the_stubs() -> None:
    """Never run: each call fails at run time, and the stubs must say so."""
    h = eqvora.Gate("h", [], np.eye(2, dtype=np.complex128))
    eqvora.Circ("cx(0, 1)")  # type: ignore[arg-type]
    eqvora.StateVec("ab", "cd")  # type: ignore[arg-type]
    h(0, eqvora.Argument("q", 0))  # type: ignore[call-overload]
    eqvora.Instr(h, [0]) < eqvora.Instr(h, [1])  # type: ignore[operator]


def main() -> None:
    gates_and_instructions()
    states_and_evaluation()
    circuits_and_identities()
    failures()
    with tempfile.TemporaryDirectory() as folder:
        collections_and_files(Path(folder))


if __name__ == "__main__":
    main()
