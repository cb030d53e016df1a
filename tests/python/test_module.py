import importlib
import inspect
import re

import pytest

import eqvora
from conftest import internal_failure


def test_import_twice_gives_the_same_module():
    assert importlib.import_module("eqvora.eqvora") is importlib.import_module("eqvora.eqvora")
    assert importlib.reload(eqvora).__all__ == eqvora.__all__


def test_all_lists_classes_in_registration_order():
    order = ["Argument", "Instruction", "Gate", "Instr", "StateVec", "ECC", "ECCs", "RawECCs", "Evaluator",
             "Circ", "IdentityCirc", "IdentityProver", "Proof"]
    registered = [name for name in order if name in eqvora.__all__]
    assert eqvora.__all__ == registered
    assert {"Argument", "Instruction", "Gate", "Instr"} <= set(eqvora.__all__)
    for name in eqvora.__all__:
        assert getattr(eqvora, name).__module__ == "eqvora"
    assert not hasattr(eqvora, "OrderInfo")
    assert "InternalFailure" not in eqvora.__all__


def test_module_text():
    assert eqvora.__doc__.startswith("Entry point of the eqvora extension module.")


def test_docstrings_split_into_text_signature_and_text():
    gate = eqvora.Gate
    assert gate.__doc__ == "Parameterized quantum gate definition used by both search and Python APIs."
    assert gate.__text_signature__ == "(name, params, matrix)"
    assert str(inspect.signature(gate)) == "(name, params, matrix)"
    assert gate.adjoint.__doc__ == "Returns the adjoint (inverse) gate."
    h = gate.from_name("h")
    assert str(inspect.signature(h.adjoint)) == "()"
    assert str(inspect.signature(gate.from_name)) == "(name)"
    assert str(inspect.signature(eqvora.Instr.apply_permutation)) == "(self, /, perm)"


def test_internal_failure_is_not_an_exception():
    assert issubclass(eqvora.InternalFailure, BaseException)
    assert not issubclass(eqvora.InternalFailure, Exception)
    cx = eqvora.Gate.from_name("cx")
    with pytest.raises(BaseException) as info:
        try:
            cx(0)
        except Exception:  # must not catch it
            pytest.fail("an internal failure was caught by `except Exception`")
    assert info.type is eqvora.InternalFailure
    assert info.value.args == ("Number of arguments not match for gate cx",)


def test_internal_failure_reports_location_on_stderr(capfd):
    with internal_failure("Number of arguments not match for gate cx"):
        eqvora.Gate.from_name("cx")(0)
    err = capfd.readouterr().err
    assert "eqvora internal failure at " in err
    assert err.rstrip().endswith(": Number of arguments not match for gate cx")


def test_classes_without_a_text_form_of_their_own_show_their_sizes(eccs, capfd):
    evaluator = eqvora.Evaluator(2)
    prover = eqvora.IdentityProver.build_from_eccs(eccs.filter_single())
    capfd.readouterr()
    pair = next(ecc for ecc in eccs.to_list() if len(ecc.circuits()) == 2)
    cases = [
        (eqvora.Gate.from_name("cx"), "<eqvora.Gate cx nqargs=2>"),
        (eqvora.Gate.from_name("rz(pi/3)"), "<eqvora.Gate rz(pi/3) nqargs=1>"),
        (eqvora.StateVec.random(3), "<eqvora.StateVec nqubits=3>"),
        (evaluator, "<eqvora.Evaluator nqubits=2>"),
        (eqvora.RawECCs(evaluator), "<eqvora.RawECCs nqubits=2 classes=1>"),
        (eccs, f"<eqvora.ECCs nqubits=2 classes={len(eccs)}>"),
        (pair, "<eqvora.ECC circuits=2>"),
    ]
    assert [repr(value) for value, _ in cases] == [expected for _, expected in cases]
    assumptions = len(prover.get_assumed())
    assert re.fullmatch(rf"<eqvora.IdentityProver assumptions={assumptions} identities=\d+ rules=\d+>", repr(prover))
