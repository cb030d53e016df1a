"""Run as a script in a fresh interpreter: `python uninitialized_probe.py CLASS` makes `CLASS.__new__(CLASS)` and
reaches it through every member of the class and through calls that take it as an argument, then prints one
JSON object: each call's name and the exception it raised ("returned TYPE" when it raised none). The
interpreter must survive all of it, which is why it runs apart from the tests."""

import contextlib
import inspect
import io
import json
import sys

import numpy as np

import eqvora
from eqvora import (
    Argument, Circ, ECCs, Evaluator, Gate, IdentityCirc, IdentityProver, Instr, Instruction, Proof, RawECCs, StateVec,
)

# Arities of the protocol methods, which carry no text signature.
PROTOCOL_ARITY = {
    "__str__": 0, "__repr__": 0, "__hash__": 0, "__len__": 0, "__iter__": 0, "__getstate__": 0, "__reduce__": 0,
    "__copy__": 0, "__deepcopy__": 1,
    "__eq__": 1, "__ne__": 1, "__lt__": 1, "__le__": 1, "__gt__": 1, "__ge__": 1,
    "__getitem__": 1, "__delitem__": 1, "__contains__": 1, "__add__": 1, "__call__": 1, "__setitem__": 2,
}
# Members that initialize an object instead of using its value.
INITIALIZERS = {"__init__", "__setstate__"}

h, cx = Gate.from_name("h"), Gate.from_name("cx")
evaluator = Evaluator(2)
with contextlib.redirect_stdout(io.StringIO()):
    raw = RawECCs.generate(evaluator, [h, cx], 2)
eccs = raw.simplify()
h_pair = Circ([h(0), h(0)]).rotate_representative()
with contextlib.redirect_stdout(io.StringIO()):
    prover = IdentityProver.build_from_eccs(eccs.filter_single())
state = StateVec.random(2)
# Arguments of members that take their receiver as a plain object: only an operand they accept reaches it.
MEMBER_ARGS = {(StateVec, "__imul__"): (h(0),)}

# Arguments that make `CLASS(*args)` valid, for the classes that have a constructor.
CONSTRUCTOR_ARGS = {
    Argument: ("q", 0), Instruction: (h, [("q", 0)]), Gate: ("h", [], h.matrix), Instr: (h, [0]),
    StateVec: ([1.0, 0.0], [0.0, 0.0]), RawECCs: (evaluator,), Evaluator: (2,), Circ: ([h(0)],),
    IdentityCirc: (Circ([h(0), h(0)]),), Proof: ([(h_pair, None)],),
}
# Calls that take an object of the class as an argument (the receiver being a good object).
ARGUMENT_USES = {
    Argument: {"Instruction(h, [a])": lambda a: Instruction(h, [a]), "cx(a, a)": lambda a: cx(a, a)},
    Instruction: {"a == b": lambda i: Instruction(h, [("q", 0)]) == i},
    Gate: {"Instr(g, [0])": lambda g: Instr(g, [0]), "RawECCs.generate": lambda g: RawECCs.generate(evaluator, [g], 1)},
    Instr: {"Circ([i])": lambda i: Circ([i]), "Evaluator.evaluate": lambda i: evaluator.evaluate([i]),
            "StateVec *=": lambda i: state.__imul__(i), "Instr.disjoint": lambda i: h(0).disjoint(i),
            "i in circuit": lambda i: i in Circ([h(0)])},
    StateVec: {"a == b": lambda s: state == s},
    RawECCs: {"RawECCs.check_identity_subset": lambda r: raw.check_identity_subset(r, evaluator)},
    Evaluator: {"RawECCs(e)": lambda e: RawECCs(e), "RawECCs.generate": lambda e: RawECCs.generate(e, [h], 1),
                "RawECCs.switch_evaluator": lambda e: raw.switch_evaluator(e)},
    Circ: {"IdentityCirc(c)": lambda c: IdentityCirc(c), "a + b": lambda c: Circ([h(0)]) + c},
    IdentityCirc: {"IdentityProver.export_proof": lambda i: prover.export_proof(i, 1, 10),
                   "Proof([(i, None)])": lambda i: Proof([(i, None)])},
    Proof: {},
}


def members(cls):
    """(name, call) for every member of `cls` that reaches an object's value: properties, methods, protocol
    methods."""
    for name, member in vars(cls).items():
        if name in INITIALIZERS or isinstance(member, staticmethod) or not (callable(member) or isinstance(
                member, property)) or (name.startswith("_") and not name.endswith("__")):
            continue
        if isinstance(member, property):
            yield name, lambda obj, name=name: getattr(obj, name)
            continue
        try:
            arity = len(inspect.signature(member).parameters) - 1
        except ValueError:
            arity = PROTOCOL_ARITY[name]
        args = MEMBER_ARGS.get((cls, name), (None,) * arity)
        yield name, lambda obj, name=name, args=args: getattr(obj, name)(*args)


def outcome(call, obj):
    try:
        result = call(obj)
    except BaseException as error:  # noqa: B902 - an internal failure must be reported, not escape
        return f"{type(error).__name__}: {error}"
    return f"returned {type(result).__name__}"


def probe(cls):
    results = {"__new__": outcome(lambda c: c.__new__(c), cls)}
    if cls not in CONSTRUCTOR_ARGS:
        return results
    uninitialized = cls.__new__(cls)
    for name, call in members(cls):
        results[name] = outcome(call, uninitialized)
    for name, use in ARGUMENT_USES[cls].items():
        results[name] = outcome(use, cls.__new__(cls))
    # __init__ after __new__ (what unpickling does) gives a working object.
    late = cls.__new__(cls)
    late.__init__(*CONSTRUCTOR_ARGS[cls])
    results["__init__ after __new__"] = "ok" if str(late) == str(cls(*CONSTRUCTOR_ARGS[cls])) else str(late)
    return results


if __name__ == "__main__":
    print(json.dumps(probe(getattr(eqvora, sys.argv[1]))))
