"""Costs of gates: what the search lowers."""

from __future__ import annotations

from collections.abc import Mapping

from ..eqvora import Gate, _optimize

# The gates a cost counts weigh this much; every gate also weighs 1, so that among circuits of the same
# count the shorter is cheaper.
COUNTED = 1 << 10
COSTS = ("gates", "cx", "t")
T_GATES = ("t", "tdg")


def _registered() -> list[Gate]:
    gates: list[Gate] = []
    while True:
        try:
            gates.append(_optimize.gate_of_id(len(gates)))
        except ValueError:
            return gates


def gate_costs(cost: str | Mapping[str, int]) -> list[int]:
    """The weight of every registered gate by identifier: "gates" (each gate 1), "cx" (two-qubit gates),
    "t" (t and tdg), or a mapping from gate names to weights (other gates weigh 1)."""
    gates = _registered()
    if isinstance(cost, Mapping):
        unknown = sorted(set(cost) - {g.name for g in gates})
        if unknown:
            raise ValueError(f"cost names gates that are not registered: {', '.join(unknown)}")
        for name, weight in cost.items():
            if not isinstance(weight, int) or isinstance(weight, bool) or weight < 0:
                raise ValueError(f"the cost of {name} must be a nonnegative integer, not {weight!r}")
        return [1 + COUNTED * cost[g.name] if g.name in cost else 1 for g in gates]
    if cost == "gates":
        return [1] * len(gates)
    if cost == "cx":
        return [1 + COUNTED if g.nqargs == 2 else 1 for g in gates]
    if cost == "t":
        return [1 + COUNTED if g.name in T_GATES else 1 for g in gates]
    raise ValueError(f"cost must be one of {', '.join(COSTS)} or a mapping of gate names to weights, not {cost!r}")
