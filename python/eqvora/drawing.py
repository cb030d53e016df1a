"""Pictures of circuits, identities, classes and proofs: text diagrams, SVG and HTML for notebooks, and the
proof DAG through graphviz.

A diagram has one wire per qubit, ``q0`` on top, and the instructions in columns, each as early as the
instructions before it on its wires allow. One-qubit gates show their display form; controlled gates a
dot ``●`` on the control and ``⊕`` (``cx``) or the target gate's name on the target; ``swap`` a cross ``×`` on
both qubits; any other two-qubit gate its name with the argument number, ``u[0]`` and ``u[1]``. A
trailing permutation other than the identity shows at the end of each wire as the wire its state ends on
(``→ q2``).
"""

from __future__ import annotations

import html
from typing import Any, NamedTuple

from ._optional import require
from .eqvora import ECC, Circ, Gate, IdentityCirc, Instr, Proof

NO_QUBIT = 0xFF
WIRE, CROSSING = "─", "┼"
CONTROL, TARGET, SWAP = "●", "⊕", "×"


# The second-argument symbol of each built-in controlled gate (the first is the control dot).
CONTROLLED_TARGETS = {"cx": TARGET, "cz": CONTROL, "cy": "y", "cs": "s", "csdg": "sdg", "swap": SWAP}


class _Column(NamedTuple):
    """One column of a diagram: a symbol per touched wire and the spans of the vertical lines."""

    cells: dict[int, str]
    spans: list[tuple[int, int]]


def _symbols(instr: Instr) -> list[str]:
    name = str(instr.gate)
    qubits = [q for q in instr.qargs if q != NO_QUBIT]
    if len(qubits) != 2:
        return [name] * len(qubits)
    target = CONTROLLED_TARGETS.get(name)
    if target is None or instr.gate != Gate.from_name(name):
        return [f"{name}[0]", f"{name}[1]"]
    return [SWAP if target == SWAP else CONTROL, target]


def _layout(circ: Circ) -> list[_Column]:
    """Each instruction in the first column after the last one used on the wires its line spans."""
    columns: list[_Column] = []
    next_free = [0] * circ.nqubits()
    for k in range(len(circ)):
        instr = circ[k]
        qubits = [q for q in instr.qargs if q != NO_QUBIT]
        if not qubits:
            continue  # a gate on no qubit is a global phase: nothing to draw
        low, high = min(qubits), max(qubits)
        at = max(next_free[low:high + 1])
        if at == len(columns):
            columns.append(_Column({}, []))
        columns[at].cells.update(zip(qubits, _symbols(instr)))
        if high > low:
            columns[at].spans.append((low, high))
        for q in range(low, high + 1):
            next_free[q] = at + 1
    return columns


def _destinations(circ: Circ) -> list[int]:
    """For each wire, the wire its state ends on after the trailing permutation."""
    at = list(range(circ.nqubits()))
    for instr in circ.instrs_with_swaps()[len(circ):]:
        a, b = instr.qargs
        at[a], at[b] = at[b], at[a]
    ends = [0] * len(at)
    for wire, origin in enumerate(at):
        ends[origin] = wire
    return ends


def diagram(circ: Circ | IdentityCirc) -> str:
    """A text drawing of the circuit: one line per qubit, gates in columns, the trailing permutation at the
    end. The empty text for a circuit on no qubits."""
    c = circ.inner if isinstance(circ, IdentityCirc) else circ
    n = c.nqubits()
    if n == 0:
        return ""
    columns = _layout(c)
    labels = [f"q{q}: " for q in range(n)]
    width = max(map(len, labels))
    lines = [label.ljust(width) + WIRE for label in labels]
    for column in columns:
        size = max(len(symbol) for symbol in column.cells.values())
        for q in range(n):
            inside = any(lo < q < hi for lo, hi in column.spans)
            symbol = column.cells.get(q, CROSSING if inside else WIRE)
            lines[q] += symbol.center(size, WIRE) + WIRE * 2
    ends = _destinations(c)
    if ends != list(range(n)):
        lines = [f"{line} → q{end}" for line, end in zip(lines, ends)]
    return "\n".join(lines)


# ------------------------------------------------------------------------------------------------- SVG

CHAR, CELL, ROW, MARGIN = 7.5, 24, 30, 10


def svg(circ: Circ | IdentityCirc) -> str:
    """An SVG drawing of the circuit, laid out as `diagram`."""
    c = circ.inner if isinstance(circ, IdentityCirc) else circ
    n = c.nqubits()
    columns = _layout(c)
    label_width = CHAR * (len(f"q{max(n - 1, 0)}") + 1)
    widths = [max(CELL, CHAR * max(len(s) for s in col.cells.values()) + 10) for col in columns]
    ends = _destinations(c)
    permuted = ends != list(range(n))
    end_width = CHAR * 6 if permuted else 0
    total = MARGIN * 2 + label_width + sum(widths) + 10 * (len(columns) + 1) + end_width
    height = MARGIN * 2 + ROW * max(n, 1)
    # Black on an opaque white ground: a transparent drawing would vanish on a dark notebook theme.
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{total:.0f}" height="{height}" '
             f'font-family="monospace" font-size="13">',
             '<rect width="100%" height="100%" fill="white"/>']

    def y(q: int) -> float:
        return MARGIN + ROW * q + ROW / 2

    wire_end = total - MARGIN - end_width
    for q in range(n):
        parts.append(f'<text x="{MARGIN}" y="{y(q) + 4}">q{q}</text>')
        parts.append(f'<line x1="{MARGIN + label_width}" y1="{y(q)}" x2="{wire_end}" y2="{y(q)}" stroke="black"/>')
        if permuted:
            parts.append(f'<text x="{wire_end + 4}" y="{y(q) + 4}">→ q{ends[q]}</text>')
    x = MARGIN + label_width + 10
    for column, w in zip(columns, widths):
        middle = x + w / 2
        for low, high in column.spans:
            parts.append(f'<line x1="{middle}" y1="{y(low)}" x2="{middle}" y2="{y(high)}" stroke="black"/>')
        for q, symbol in column.cells.items():
            parts.append(_svg_symbol(symbol, middle, y(q), w))
        x += w + 10
    parts.append("</svg>")
    return "".join(parts)


def _svg_symbol(symbol: str, x: float, y: float, width: float) -> str:
    if symbol == CONTROL:
        return f'<circle cx="{x}" cy="{y}" r="4" fill="black"/>'
    if symbol == TARGET:
        return (f'<circle cx="{x}" cy="{y}" r="8" fill="white" stroke="black"/>'
                f'<line x1="{x - 8}" y1="{y}" x2="{x + 8}" y2="{y}" stroke="black"/>'
                f'<line x1="{x}" y1="{y - 8}" x2="{x}" y2="{y + 8}" stroke="black"/>')
    if symbol == SWAP:
        return (f'<line x1="{x - 5}" y1="{y - 5}" x2="{x + 5}" y2="{y + 5}" stroke="black"/>'
                f'<line x1="{x - 5}" y1="{y + 5}" x2="{x + 5}" y2="{y - 5}" stroke="black"/>')
    return (f'<rect x="{x - width / 2}" y="{y - 10}" width="{width}" height="20" fill="white" stroke="black"/>'
            f'<text x="{x}" y="{y + 4}" text-anchor="middle">{html.escape(symbol)}</text>')


def ecc_html(ecc: ECC) -> str:
    """The circuits of a class side by side with ``≡`` between them, each with its own trailing
    permutation."""
    cells = [f'<div style="margin:4px">{svg(c)}</div>' for c in ecc._stored_circuits()]
    # The sign takes the page's text colour, so it shows on light and dark themes alike.
    between = '<div style="margin:4px;font-size:20px">≡</div>'
    return f'<div style="display:flex;flex-wrap:wrap;align-items:center">{between.join(cells)}</div>'


def proof_html(proof: Proof) -> str:
    """A table of the proof's entries: the identity's drawing and where it comes from."""
    rows = []
    for k, (identity, dependency) in enumerate(proof.raw):
        source = "assumed" if dependency is None else f"from {dependency[0]} and {dependency[1]}"
        rows.append(f"<tr><td>{k}</td><td>{svg(identity)}</td><td>{source}</td></tr>")
    return "<table><tr><th>entry</th><th>identity</th><th>derivation</th></tr>" + "".join(rows) + "</table>"


def proof_dag(proof: Proof) -> Any:
    """The proof as a ``graphviz.Digraph``: one node per entry (assumptions boxed), and from each derived
    identity an edge to the identity it was rewritten from and one to the rule applied. Needs the Python
    package ``graphviz``; rendering the picture needs the Graphviz programs (``dot``)."""
    graphviz = require("graphviz", "draw", "drawing a proof DAG",
                       " (and the Graphviz programs, e.g. apt-get install graphviz, to render it)")
    dag = graphviz.Digraph("proof", node_attr={"fontname": "monospace", "fontsize": "10"})
    for k, (identity, dependency) in enumerate(proof.raw):
        dag.node(str(k), f"{k}: {identity}", shape="box" if dependency is None else "ellipse")
        if dependency is not None:
            dag.edge(str(k), str(dependency[0]), label="rewritten")
            dag.edge(str(k), str(dependency[1]), label="rule")
    return dag
