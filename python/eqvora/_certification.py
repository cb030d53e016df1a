"""`Certification`: the outcome of exact certification, by position, for classes and assumptions."""

from __future__ import annotations

from typing import Any, NamedTuple


class Certification(NamedTuple):
    """What exact certification made of a list of classes (``ECCs.certify``) or of a prover's assumptions
    (``IdentityProver.certify``), by 0-based position in that list. A certified item was proven with exact
    arithmetic in the cyclotomic integers: no rounding, no chance."""

    #: The positions proven exactly.
    certified: list[int]
    #: ``(position, reason)`` of the items that are exactly false; the reason names the circuits that differ.
    refuted: list[tuple[int, str]]
    #: ``(position, reason)`` of the items beyond exact arithmetic; the reason names the gate without an
    #: exact form (a gate defined from Python by its numbers).
    not_certifiable: list[tuple[int, str]]


def certify_classes(eccs: Any) -> Certification:
    """Certifies every class exactly, on the worker pool: each circuit, with the swaps of its trailing
    permutation relative to the first circuit's, must have the first circuit's unitary up to global phase.
    Classes of one circuit are certified as they stand."""
    return Certification(*eccs._certify())


def certify_assumptions(prover: Any) -> Certification:
    """Certifies each assumption of the prover (positions in ``get_assumed()`` order) exactly: each must be
    the identity up to global phase, its trailing permutation included."""
    return Certification(*prover._certify())
