"""`builtin_gates()`: the gates every process starts with, by the names that find them."""

from __future__ import annotations

from .eqvora import Gate


def builtin_gates() -> dict[str, Gate]:
    """The built-in gates, keyed by the display name that :meth:`Gate.from_name` and the command line
    look them up by, in identifier order.

    Each value is the :class:`Gate` itself: ``nqargs`` is its number of qubits and ``params`` its
    symbolic parameters (``["pi/3"]`` for ``rz(pi/3)``, empty for most gates)::

        >>> gates = eqvora.builtin_gates()
        >>> gates["cx"].nqargs, gates["rz(pi/3)"].params
        (2, ['pi/3'])
    """
    return {str(gate): gate for gate in Gate._builtins()}
