"""Diagrams of circuits and identities, notebook drawings, and the proof DAG."""

import sys
import xml.etree.ElementTree as ElementTree

import pytest

import eqvora
from conftest import run_eqvora
from eqvora.circuit_text import parse_circuit, parse_identity


@pytest.mark.parametrize("text, drawing", [
    ("h(0) cx(0, 1) t(1)",
     "q0: ─h──●─────\n"
     "q1: ────⊕──t──"),
    # Gates on disjoint wires share a column; a line across a wire crosses it; a wider label widens its column.
    ("h(0) h(2) cz(0, 2) rz(pi/3)(1) cy(2, 1) csdg(0, 1) t1/2(2)",
     "q0: ─h──●────────────────●────\n"
     "q1: ────┼──rz(pi/3)──y──sdg───\n"
     "q2: ─h──●────────────●──t1/2──"),
    # The trailing permutation sends the state of each wire to the one written at its end.
    ("x(0) swap(1, 2) (2 0 1)",
     "q0: ─x── → q2\n"
     "q1: ─×── → q0\n"
     "q2: ─×── → q1"),
    ("", ""),
    ("(0 1)", "q0: ─\nq1: ─"),
])
def test_circuit_diagram(text, drawing):
    assert parse_circuit(text).diagram() == drawing


def test_identity_diagram_is_its_circuits():
    identity = parse_identity("cx(0, 1) cx(1, 0) cx(0, 1) (1 0)")
    assert identity.diagram() == identity.inner.diagram() == (
        "q0: ─●──⊕──●── → q1\n"
        "q1: ─⊕──●──⊕── → q0")


def test_notebook_drawings_are_well_formed():
    circ = parse_circuit("h(0) cx(0, 1) rz(pi/3)(1) swap(0, 2) (1 0 2)")
    svg = circ._repr_svg_()
    root = ElementTree.fromstring(svg)
    assert root.tag == "{http://www.w3.org/2000/svg}svg"
    texts = [element.text for element in root.iter("{http://www.w3.org/2000/svg}text")]
    assert texts == ["q0", "→ q1", "q1", "→ q0", "q2", "→ q2", "h", "rz(pi/3)"]
    assert parse_identity("h(0) h(0)")._repr_svg_() == parse_circuit("h(0) h(0)")._repr_svg_()
    # Drawn in black on its own white ground, so that a dark notebook theme does not swallow it.
    ground = root[0]
    assert (ground.tag, ground.attrib) == ("{http://www.w3.org/2000/svg}rect",
                                          {"width": "100%", "height": "100%", "fill": "white"})


def test_class_and_proof_drawings(eccs):
    ecc = eccs.filter_single().to_list()[0]
    html = ecc._repr_html_()
    assert len(ecc.circuits()) > 1
    drawings = html.split("≡")
    assert len(drawings) == len(ecc.circuits()) and all(part.count("<svg") == 1 for part in drawings)
    proof = eqvora.Proof([(parse_identity("h(0) h(0)"), None), (parse_identity("x(0) x(0)"), (0, 0))])
    table = proof._repr_html_()
    assert table.count("<svg") == 2 and "assumed" in table and "from 0 and 0" in table


def test_proof_dag():
    pytest.importorskip("graphviz")
    proof = eqvora.Proof([(parse_identity("x(0) x(0)"), (1, 2)), (parse_identity("h(0) h(0)"), None),
                          (parse_identity("z(0) z(0)"), None)])
    source = proof.dag().source
    assert '0 [label="0: Identity { x(0) x(0) (0) }" shape=ellipse]' in source
    assert '1 [label="1: Identity { h(0) h(0) (0) }" shape=box]' in source
    assert "0 -> 1 [label=rewritten]" in source and "0 -> 2 [label=rule]" in source


def test_proof_dag_without_graphviz(monkeypatch):
    monkeypatch.setitem(sys.modules, "graphviz", None)
    with pytest.raises(ImportError, match=r"needs the Python package graphviz: pip install 'eqvora\[draw\]'"):
        eqvora.Proof([]).dag()


def test_proof_command_draws_each_entry(tmp_path):
    collection, prover = tmp_path / "c.eccs", tmp_path / "c.prover"
    assert run_eqvora("generate", "h,cx,t", "--qubits", "2", "--max-size", "3", "--out", collection, "-q").returncode == 0
    assert run_eqvora("prove", collection, "--out", prover, "-q").returncode == 0
    result = run_eqvora("proof", prover, "h(0) h(0)", "--draw", "-q")
    assert result.returncode == 0, result.stderr
    assert result.stdout.endswith("0: Identity { h(0) h(0) (0) } <- ASSUME\n    q0: ─h──h──\n")
