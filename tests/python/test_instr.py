import pytest

import eqvora
from conftest import internal_failure

Instr, Argument, Instruction = eqvora.Instr, eqvora.Argument, eqvora.Instruction


def test_compact_instruction_fields(gates):
    cx = Instr(gates["cx"], [0, 1])
    assert cx.qargs == b"\x00\x01" and str(cx) == repr(cx) == "cx(0, 1)" and cx.gate == gates["cx"]
    h3 = Instr(gates["h"], [3])
    assert h3.qargs == b"\x03" and h3.arg_mask() == 8 and h3.largest_qubit() == 3
    assert str(Instr(Gate_from("rz(pi/3)"), [0])) == "rz(pi/3)(0)"


def Gate_from(name):
    return eqvora.Gate.from_name(name)


def test_calling_a_gate(gates):
    cx = gates["cx"]
    assert isinstance(cx(0, 1), Instr) and str(cx(0, 1)) == "cx(0, 1)"
    with internal_failure("Number of arguments not match for gate cx"):
        cx(0)
    with pytest.raises(TypeError):
        cx(0, "1")
    with pytest.raises(OverflowError):
        cx(0, 256)
    instruction = cx(Argument("q", 0), Argument("q", 1), Argument("c", 2))
    assert isinstance(instruction, Instruction) and str(instruction) == "cx q[0], q[1], c[2];"
    with internal_failure():
        cx(Argument("q", 0))


@pytest.mark.parametrize("qubits, message", [
    ([1, 1], "Qubit arguments must be unique"),
    ([0], "Number of qubit arguments does not match gate arity"),
    ([0, 1, 2], "Number of qubit arguments does not match gate arity"),
])
def test_constructor_checks(gates, qubits, message):
    with internal_failure(message):
        Instr(gates["cx"], qubits)


# Every way to make an instruction, each with a repeated qubit: no kernel applies one and no file holds one.
@pytest.mark.parametrize("make", [
    "cx(0, 0)",
    "Instr(cx, [2, 2])",
    "cx(2, 3).apply_permutation([1, 0])",  # qubits beyond the permutation all become 0
    "cx(2, 3).permut([1, 0])",
    pytest.param("IdentityCirc.from_python({'instrs': [('cx', (2, 3))], 'perm': {'raw': 2 << 24 | 1}})"
                 ".inner.permut([1, 0])", id="permut of an unchecked circuit"),
])
def test_no_instruction_holds_a_repeated_qubit(gates, make):
    with internal_failure("Qubit arguments must be unique"):
        eval(make, {"cx": gates["cx"], "Instr": Instr, "IdentityCirc": eqvora.IdentityCirc})


def test_constructor_argument_conversion(gates):
    with pytest.raises(OverflowError):
        Instr(gates["h"], [256])
    with pytest.raises(OverflowError):
        Instr(gates["h"], [-1])
    with pytest.raises(TypeError):
        Instr(gates["h"], "0")
    with pytest.raises(TypeError):
        Instr("h", [0])


def test_instruction_order_hash_and_identity(gates):
    h0, h1, cx01 = Instr(gates["h"], [0]), Instr(gates["h"], [1]), Instr(gates["cx"], [0, 1])
    assert h0 != Instr(gates["h"], [0])  # no equality of its own: identity comparison
    assert hash(h0) == hash(Instr(gates["h"], [0])) and hash(h0) != hash(h1)
    assert hash(cx01) != hash(Instr(gates["cx"], [1, 0]))


def test_masks_and_positions(gates):
    cx = gates["cx"]
    assert cx(1, 2).pass_mask(0b1) == 0b111
    assert cx(2, 1).pass_mask(0b1) is None
    assert gates["h"](0).pass_mask(0b1) == 0b1
    assert cx(0, 1).position_of_qubit(1) == 1 and gates["h"](0).position_of_qubit(1) is None
    assert gates["h"](0).disjoint(cx(1, 2)) is True and gates["h"](1).disjoint(cx(1, 2)) is False


def test_permutations_and_adjoint(gates):
    assert str(gates["cx"](0, 1).apply_permutation([1, 0])) == "cx(1, 0)"
    assert str(gates["h"](5).permut([1, 0])) == "h(0)"
    with internal_failure("assertion failed: idx < 8"):
        gates["h"](9).apply_permutation([1, 0])
    with internal_failure("Permutation values must be less than 8"):
        gates["h"](0).apply_permutation([8])
    with internal_failure("Permutation values must be unique"):
        gates["h"](0).apply_permutation([0, 0])
    assert str(gates["s"](2).adjoint()) == "sdg(2)"


def test_register_arguments():
    a = Argument("q", 0)
    assert a == Argument("q", 0) and a != Argument("q", 1) and str(a) == "q[0]"
    assert repr(a) == 'Argument { regid: "q", index: 0 }'
    assert hash(a) == hash(Argument("q", 0))
    a.index = 7
    a.regid = "r"
    assert str(a) == "r[7]"
    with pytest.raises(AttributeError):
        del a.regid
    with pytest.raises(OverflowError):
        Argument("q", -1)


def test_high_level_instruction(gates):
    cx = gates["cx"]
    ins = Instruction(cx, [("q", 0), ("q", 1)])
    assert str(ins) == "cx q[0], q[1];" and ins.cargs == []
    assert ins == Instruction(cx, [Argument("q", 0), Argument("q", 1)], [])
    assert hash(ins) == hash(Instruction(cx, [("q", 0), ("q", 1)]))
    assert repr(ins) == ('Instruction { gate: Gate(9 -> cx), qargs: [Argument { regid: "q", index: 0 }, '
                         'Argument { regid: "q", index: 1 }], cargs: [] }')
    ins.cargs = [Argument("c", 0)]
    assert str(ins) == "cx q[0], q[1], c[0];"
    with pytest.raises(TypeError):
        ins.qargs = [("q", 0)]
    with pytest.raises(TypeError):
        Instruction(cx, [("q", 0), 5])
