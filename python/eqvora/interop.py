"""Conversions between eqvora and the formats of the field: Qiskit, Cirq, OpenQASM and Quartz JSON.

Qubit k of eqvora is qubit k of the other library: Qiskit's qubit index, Cirq's ``LineQubit(k)``.

Readers (``from_qiskit``, ``from_cirq``, ``from_qasm``) recognise a gate by its unitary, up to global
phase and within the gate registry's tolerance (2^-24 per matrix entry), so every spelling of a gate
works: Qiskit's ``rz``, ``p`` and ``u1`` and Cirq's ``Z**e`` at the registry's angles, ``cp`` and
``CZ**e`` for ``cz``, ``cs`` and ``csdg``, ``ControlledGate(Y)`` for ``cy``, and gates that a QASM file
defines itself (as Qiskit's QASM export writes ``cs``). The gates read are those of the registry: the
user's own (``eqvora.Gate(...)``, e.g. ``Gate("rz", ["3*pi/8"], diag(1, e^(3iπ/8)))``) and the built-in ones:

=============  =====================================  ===================================
eqvora         Qiskit                                 Cirq
=============  =====================================  ===================================
``i``          ``id``                                 ``I``
``h``          ``h``                                  ``H``
``x y z``      ``x y z``                              ``X Y Z``
``s sdg``      ``s sdg`` (``p(±pi/2)``)               ``S``, ``S**-1`` (``Z**±0.5``)
``t tdg``      ``t tdg`` (``p(±pi/4)``)               ``T``, ``T**-1`` (``Z**±0.25``)
``t1/2``       ``p(pi/8)``                            ``Z**0.125``
``tdg1/2``     ``p(-pi/8)``                           ``Z**-0.125``
``rz(a)``      ``p(a)`` for a = ±pi/3, ±pi/5, ±pi/16  ``Z**(a/pi)``
``cx``         ``cx``                                 ``CNOT``
``cz``         ``cz``                                 ``CZ``
``cy``         ``cy``                                 ``ControlledGate(Y)``
``cs csdg``    ``cs csdg``                            ``CZ**0.5``, ``CZ**-0.5``
``swap``       ``swap``                               ``SWAP``
=============  =====================================  ===================================

Writers emit the gates of the middle and right columns (eqvora's ``rz`` is the phase gate
diag(1, e^(ia)), Qiskit's ``p``). A circuit's trailing permutation becomes explicit ``swap`` gates at the
end (the swaps of ``Circ.instrs_with_swaps``); readers keep every ``swap`` gate as a ``swap``
instruction, so ``from_qiskit(to_qiskit(c)).remove_swaps() == c.remove_swaps()``, and ``== c`` for a
circuit without swap gates of its own. Anything else raises ``ValueError`` naming the operation and its
position: a gate with no eqvora counterpart, an angle outside the registry, a measurement, a classical
operation, a qubit beyond the eighth. Only barriers, which do nothing, are skipped.

With ``define_gates=True``, a reader registers a one-qubit phase gate that no registered gate matches: the
phase gate of angle a (taken in (−π, π]) as ``rz(<a>)`` together with ``rz(<−a>)``, each the other's
adjoint. The angle is written as a fraction of ``pi`` when it is one within 1e-12 with a denominator up to
64 (``3*pi/8``, ``-pi/7``), otherwise as the shortest decimal that reads back to the same float. Other gates
(``sx``, ``rx(pi/2)``, ...) are refused unless the user defines them.

Qiskit and Cirq are optional: ``pip install 'eqvora[qiskit]'`` or ``'eqvora[cirq]'``.

The converters live in ``eqvora.converters`` (Qiskit, Cirq) and ``eqvora.qasm`` (OpenQASM); the rule-set
readers and writers in ``eqvora.rule_sets``. This module gathers them.

Quartz JSON: ``from_quartz`` reads the ECC-set files of the Quartz optimizer (those of its generator and
eqvora's own ``ECCs.dump_quartz``); ``dump_quartz_swap_free`` writes a collection for a Quartz whose gate
set lacks ``swap``.
"""

from __future__ import annotations

# The limits the readers apply stay importable from here as well.
from ._gate_lookup import TOLERANCE  # noqa: F401
from ._limits import MAX_QUBITS, NO_QUBIT  # noqa: F401
from .converters import from_cirq, from_qiskit, to_cirq, to_qiskit
from .qasm import from_qasm, to_qasm
from .rule_sets import dump_quartz_swap_free, from_circuits, from_quartz, swap_free

__all__ = [
    "from_qiskit", "to_qiskit", "from_cirq", "to_cirq", "from_qasm", "to_qasm",
    "from_quartz", "from_circuits", "swap_free", "dump_quartz_swap_free",
]
