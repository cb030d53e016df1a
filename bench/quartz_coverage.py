"""Which rules of a Quartz ECC set have no counterpart, up to qubit relabelling, in eqvora's swap-free export of
the same gate set and size. Run from the repository root:

    PYTHONPATH=python .venv/bin/python bench/quartz_coverage.py QUARTZ_JSON [GATES [QUBITS [MAX_SIZE]]]

(default: h,cx,t,tdg on 3 qubits up to 6 instructions, the size of Quartz's own set in the shared fixtures).
A rule is a class's first circuit with one of its other circuits, as Quartz's optimizer uses them; it has a
counterpart when the export gives the same identity (a b^-1, up to rotation and qubit relabelling: the
canonical form of `Circ.rotate_representative`) from two circuits of one of its classes. The
missing rules are counted by family: those holding three cx that make a swap (cx(a, b) cx(b, a) cx(a, b)),
and the rest, with a few examples of each. Last, each missing rule is given to eqvora's prover built from the
export (additional size 2, count limit 20,000): the rules it cannot derive are what the export lacks.

On the shared fixture (Quartz's own set: 4,541 classes, 4,912 rules), with the export of {h, cx, t, tdg}
(3, 6): 3,573 rules have no literal counterpart and every one of them is derivable. The export before it
wrote every group sharing a permutation (290 classes) left 3,696 rules underivable; the groups alone
(1,466 classes) leave 1,078, which the 13 rules of the swap of three cx bring to none.
"""

import itertools
import json
import sys

import eqvora
from eqvora import interop

def quartz_circuits(path: str, nqubits: int) -> list[list[eqvora.Circ]]:
    _, classes = json.loads(open(path).read())
    return [[eqvora.Circ([eqvora.Gate.from_name(name)(*(int(q[1:]) for q in qubits)) for name, _, qubits in instrs],
                         list(range(nqubits))) for _, instrs in circuits] for circuits in classes.values()]


def identity(a: eqvora.Circ, b: eqvora.Circ) -> eqvora.IdentityCirc:
    """The rule a -> b as the identity a b^-1, in the canonical form of its rotations and relabellings."""
    return (a + b.inverse()).rotate_representative()


def has_swap_of_three_cx(circuit: eqvora.Circ) -> bool:
    """Whether three cx in a row on one pair of wires, alternating direction, make a swap."""
    instrs = [(str(i.gate), tuple(q for q in i.qargs if q != 0xFF)) for i in circuit]
    for k, (name, qubits) in enumerate(instrs):
        if name == "cx":
            a, b = qubits
            later = [instr for instr in instrs[k + 1:] if set(instr[1]) & {a, b}]
            if later[:2] == [("cx", (b, a)), ("cx", (a, b))]:
                return True
    return False


def main() -> None:
    path = sys.argv[1]
    gates = (sys.argv[2] if len(sys.argv) > 2 else "h,cx,t,tdg").split(",")
    nqubits = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    size = int(sys.argv[4]) if len(sys.argv) > 4 else 6
    with eqvora.quiet():
        eccs = eqvora.RawECCs.generate(eqvora.Evaluator.seeded(nqubits, 1), [eqvora.Gate.from_name(g) for g in gates],
                                       size).simplify().filter_single()
    export = interop.swap_free(eccs)
    known = set()
    for ecc in export.to_list():
        for a, b in itertools.permutations(ecc._stored_circuits(), 2):
            known.add(identity(a, b))
    quartz = quartz_circuits(path, nqubits)
    rules = [(c[0], other) for c in quartz for other in c[1:]]
    missing = [(a, b) for a, b in rules if identity(a, b) not in known]
    swap_family = [(a, b) for a, b in missing if has_swap_of_three_cx(a) or has_swap_of_three_cx(b)]
    rest = [rule for rule in missing if rule not in swap_family]
    print(f"export: {len(export)} classes, {sum(len(e.circuits()) for e in export.to_list())} circuits")
    print(f"Quartz: {len(quartz)} classes, {len(rules)} rules; without counterpart: {len(missing)}"
          f" ({len(swap_family)} across a swap of three cx, {len(rest)} others)")
    for title, family in (("across a swap of three cx", swap_family), ("others", rest)):
        for a, b in family[:5]:
            print(f"  {title}: {' '.join(map(str, a))}  =  {' '.join(map(str, b))}")
    with eqvora.quiet():
        prover = eqvora.IdentityProver.build_from_eccs(export)
        underived = [(a, b) for a, b in missing if prover.prove_identity(identity(a, b), 2, 20_000) is not None]
    print(f"not derivable by the prover from the export: {len(underived)}")
    for a, b in underived[:5]:
        print(f"  {' '.join(map(str, a))}  =  {' '.join(map(str, b))}")


if __name__ == "__main__":
    main()
