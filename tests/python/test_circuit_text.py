import re

import pytest

import eqvora
from eqvora.circuit_text import CircuitTextError, acts_as_identity, parse_circuit, parse_identity


@pytest.mark.parametrize("text, shown", [
    ("h(0) h(0)", "Circuit { h(0) h(0) (0) }"),
    ("  cx(0, 1)\tcx(1,0)  cx( 0 ,1 ) (1 0) ", "Circuit { cx(0, 1) cx(1, 0) cx(0, 1) (1 0) }"),
    ("rz(pi/3)(0) rz(-pi/3)(0) t1/2(1)", "Circuit { rz(pi/3)(0) rz(-pi/3)(0) t1/2(1) (0 1) }"),
    ("rz( pi/5 )(2)", "Circuit { rz(pi/5)(2) (0 1 2) }"),
    ("Identity { h(0) h(0) (0) }", "Circuit { h(0) h(0) (0) }"),
    ("Circuit { x(1) (0 1 2) }", "Circuit { x(1) (0 1 2) }"),
    ("", "Circuit { () }"),
    ("(1 0)", "Circuit { (1 0) }"),
])
def test_parse_circuit_reads_display_forms(text, shown):
    assert str(parse_circuit(text)) == shown


@pytest.mark.parametrize("text, message", [
    ("foo(0)", "unknown gate 'foo'"),
    ("rz(pi/4)(0)", "unknown gate 'rz(pi/4)'"),
    ("h", "'h' has no qubits"),
    ("h (0)", "'h' has no qubits"),
    ("cx(0)", "'cx(0)': gate cx acts on 2 qubits, not 1"),
    ("cx(1, 1)", "'cx(1, 1)': a qubit is given twice"),
    ("h(8)", "'h(8)': '8' is not a qubit index from 0 to 7"),
    ("h(-1)", "'-1' is not a qubit index"),
    ("h(a)", "'a' is not a qubit index"),
    ("rz(pi/3)(0)(1)", "is not an instruction"),
    ("h(0", "unclosed parenthesis in '(0'"),
    ("h(0) (0) h(0)", "the permutation (0) must come last"),
    ("cx(0, 2) (1 0)", "the permutation (1 0) has 2 entries, but the instructions use 3 qubits"),
    ("h(0) (0 2)", "'(0 2)' is not a permutation"),
    ("h(0) (0, 1)", "'(0, 1)' is not a permutation"),
    ("h(0) (0 1 2 3 4 5 6 7 8)", "has more than 8 entries"),
    (")", "expected a gate name at ')'"),
])
def test_parse_circuit_explains_what_is_wrong(text, message):
    with pytest.raises(CircuitTextError, match=re.escape(message)):
        parse_circuit(text)


def test_parse_identity_gives_the_canonical_identity():
    swap = "cx(0, 1) cx(1, 0) cx(0, 1)"
    identity = parse_identity(f"{swap} (1 0)")
    assert identity == parse_circuit(f"{swap} (1 0)").rotate_representative()
    assert parse_identity("h(1) h(1)") == parse_identity("h(0) h(0)")
    assert parse_identity(str(identity)) == identity


@pytest.mark.parametrize("text, message", [
    ("", "the identity has no instructions"),
    ("(1 0)", "the identity has no instructions"),
    ("cx(0, 1) cx(1, 0) cx(0, 1)", "not an identity: Circuit { cx(0, 1) cx(1, 0) cx(0, 1) (0 1) } does not"),
    ("h(0) (0)", "not an identity: Circuit { h(0) (0) }"),
])
def test_parse_identity_refuses_what_is_no_identity(text, message):
    with pytest.raises(CircuitTextError, match=re.escape(message)):
        parse_identity(text)


def test_acts_as_identity_follows_the_trailing_permutation():
    s01 = "cx(0, 1) cx(1, 0) cx(0, 1)"
    s12 = "cx(1, 2) cx(2, 1) cx(1, 2)"
    # Global phase does not count: z x z x is minus the identity.
    assert acts_as_identity(parse_circuit("z(0) x(0) z(0) x(0)"))
    assert acts_as_identity(parse_circuit(f"{s01} {s12} (1 2 0)"))
    assert not acts_as_identity(parse_circuit(f"{s01} {s12} (2 0 1)"))
    assert not acts_as_identity(parse_circuit(f"{s01} {s12}"))
    assert not acts_as_identity(eqvora.Circ([eqvora.Gate.from_name("t")(0)]))


@pytest.mark.parametrize("first, other, same", [
    ("h(0) h(0)", "", True),
    ("t(0) t(0)", "s(0)", True),
    ("cx(0, 1) cx(1, 0) cx(0, 1)", "(1 0)", True),
    # What the permutation-symmetric state cannot tell apart: a relabelling of the wires.
    ("h(0)", "cx(0, 1) cx(1, 0) cx(0, 1) h(0)", False),
    ("h(0)", "h(1) (1 0)", False),
    ("h(0) (1 0)", "h(1) (1 0)", False),
    ("h(0)", "h(0) (0 1)", True),
    # A phase on one branch only is no global phase.
    ("cx(0, 1) t(1)", "t(1) cx(0, 1)", False),
])
def test_same_unitary_counts_phase_out_and_permutations_in(first, other, same):
    assert parse_circuit(first)._same_unitary(parse_circuit(other)) is same
    assert parse_circuit(other)._same_unitary(parse_circuit(first)) is same
