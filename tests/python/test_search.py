import re
import signal
import subprocess
import sys
import time

import pytest

import eqvora
from conftest import g, internal_failure, python_env, run_python
from unitary import count_classes

Evaluator, RawECCs, Gate = eqvora.Evaluator, eqvora.RawECCs, eqvora.Gate


def placements(names, nqubits):
    """Every placement of the gates and their adjoints, as the searches' gate-set front end builds them."""
    gates = []
    for gate in [g(n) for n in names]:
        for candidate in (gate, gate.adjoint()):
            if candidate not in gates:
                gates.append(candidate)
    instrs = []
    for gate in gates:
        if gate.nqargs == 1:
            instrs += [gate(q) for q in range(nqubits)]
        else:
            instrs += [gate(a, b) for a in range(nqubits) for b in range(nqubits) if a != b]
    return instrs


ORACLE_CASES = [
    (["h", "t"], 1, 4),
    (["h", "cx"], 2, 3),
    (["h", "cx", "t"], 2, 3),
    (["cx", "x"], 3, 3),
    (["h", "cx", "t"], 3, 2),
]


@pytest.mark.parametrize("names, nqubits, max_size", ORACLE_CASES)
def test_naive_search_finds_every_unitary_up_to_phase(names, nqubits, max_size):
    raw = RawECCs.generate_naive(Evaluator(nqubits), [g(n) for n in names], max_size)
    expected = count_classes(placements(names, nqubits), nqubits, max_size, up_to_permutations=False)
    assert len(raw.simplify()) == expected


@pytest.mark.parametrize("names, nqubits, max_size", ORACLE_CASES)
def test_search_finds_every_unitary_up_to_phase_and_relabelling(names, nqubits, max_size):
    raw = RawECCs.generate(Evaluator(nqubits), [g(n) for n in names], max_size)
    expected = count_classes(placements(names, nqubits), nqubits, max_size, up_to_permutations=True)
    eccs = raw.simplify()
    assert len(eccs) == expected
    assert eccs.check() == []


def test_two_cx_placements(capfd):
    ev = Evaluator(2)
    instrs = [g("cx")(0, 1), g("cx")(1, 0)]
    reduced = RawECCs.search(ev, instrs, 1)
    out = capfd.readouterr().out
    assert out == "#0 Exploring  (0 queued, 1 ECCs, 0 circs, 0 circs perm)\n"
    eccs = reduced.simplify()
    assert len(eccs) == 2
    assert [len(ecc.circuits()) for ecc in eccs.to_list()] == [1, 1]
    assert len(RawECCs.search_naive(ev, instrs, 1).simplify()) == 3


def test_empty_instruction_list_prints_one_line_and_returns_the_seed(capfd):
    ev = Evaluator(3)
    raw = RawECCs.search_naive(ev, [], 5)
    assert capfd.readouterr().out == "#0 Exploring  (0 queued, 1 ECCs, 0 circs, 0 circs perm)\n"
    eccs = raw.simplify()
    assert len(eccs) == 1 and str(eccs) == ""
    assert RawECCs.generate(ev, [], 3).simplify() == eccs


def test_max_size_zero_still_files_single_instructions():
    ev = Evaluator(1)
    for search in (RawECCs.search, RawECCs.search_naive):
        assert len(search(ev, [g("h")(0), g("x")(0)], 0).simplify()) == 3


def test_duplicate_front_key_is_dropped():
    ev = Evaluator(1)
    raw = RawECCs.search_naive(ev, [g("h")(0), g("h")(0)], 2)
    empty_class = raw.simplify().to_list()[0]
    # h h joins the empty circuit's class once; the second h h shares its front instruction and is dropped.
    assert [str(c) for c in empty_class.circuits()] == ["[]", "[h(0), h(0)]"]


def test_progress_line_every_400_explored(capfd):
    RawECCs.generate_naive(Evaluator(2), [g("h"), g("cx"), g("t")], 5)
    lines = capfd.readouterr().out.splitlines()
    assert len(lines) >= 2
    for k, line in enumerate(lines):
        assert re.fullmatch(rf"#{400 * k} Exploring .* \(\d+ queued, \d+ ECCs, \d+ circs, \d+ circs perm\)", line)


def test_progress_lines_interleave_with_python_output_through_a_pipe():
    code = (
        "import eqvora\n"
        "print('before')\n"
        "eqvora.RawECCs.search_naive(eqvora.Evaluator(1), [], 1)\n"
        "print('after')\n"
    )
    out = run_python(code, check=True).stdout
    assert out.splitlines() == ["before", "#0 Exploring  (0 queued, 1 ECCs, 0 circs, 0 circs perm)", "after"]


def test_generate_adds_adjoints_and_keeps_duplicates():
    ev = Evaluator(1)
    with_t = RawECCs.generate_naive(ev, [g("t")], 2).simplify()
    with_both = RawECCs.generate_naive(ev, [g("t"), g("tdg")], 2).simplify()
    assert len(with_t) == len(with_both)


def test_generate_refuses_wide_gates():
    import numpy as np

    toffoli = np.eye(8, dtype=np.complex128)
    toffoli[[6, 7]] = toffoli[[7, 6]]
    with internal_failure("Only 1 and 2 qubit instructions are supported"):
        RawECCs.generate(Evaluator(3), [Gate("ccx", [], toffoli)], 2)


def test_instructions_beyond_the_evaluator_raise():
    with internal_failure():
        RawECCs.search(Evaluator(2), [g("h")(2)], 2)


def test_compute_next_key():
    ev = Evaluator(2)
    raw = RawECCs.generate(ev, [g("h"), g("cx")], 2)
    start = ev.initial_key()
    after_h = raw.compute_next_key(ev, start, g("h")(0))
    assert after_h is not None
    assert raw.compute_next_key(ev, after_h, g("h")(0)) == start
    assert raw.compute_next_key(ev, 12345, g("h")(0)) is None


def test_switch_evaluator_keeps_classes_and_circuits():
    ev = Evaluator(2)
    raw = RawECCs.generate(ev, [g("h"), g("cx"), g("t")], 3)
    switched = raw.switch_evaluator(Evaluator(2))
    a, b = raw.simplify(), switched.simplify()
    assert len(a) == len(b)
    assert sorted(len(e.circuits()) for e in a.to_list()) == sorted(len(e.circuits()) for e in b.to_list())


@pytest.mark.parametrize("nqubits, max_size", [(2, 4), (3, 3)])
def test_check_identity_subset_between_independent_maps(nqubits, max_size):
    gates = [g("h"), g("cx"), g("t")]
    ev1, ev2 = Evaluator(nqubits), Evaluator(nqubits)
    first, second = RawECCs.generate(ev1, gates, max_size), RawECCs.generate(ev2, gates, max_size)
    assert first.check_identity_subset(first, ev1) is None
    assert first.check_identity_subset(second, ev2) is None
    assert first.switch_evaluator(ev2).check_identity_subset(second, ev2) is None


def test_check_identity_subset_against_a_smaller_map_fails():
    gates = [g("h"), g("cx")]
    ev = Evaluator(2)
    small = RawECCs.generate(ev, gates, 1)
    with internal_failure():  # an identity of three instructions cannot be rewritten with one-instruction rules
        RawECCs.generate(ev, gates, 3).check_identity_subset(small, ev)
    with internal_failure("assertion failed: ecc1.contains_key(&bv.hash_value())"):
        RawECCs.generate(ev, [g("h"), g("t")], 1).check_identity_subset(small, ev)


def test_ctrl_c_interrupts_a_long_search():
    code = (
        "import eqvora\n"
        "g = eqvora.Gate.from_name\n"
        "try:\n"
        "    eqvora.RawECCs.generate(eqvora.Evaluator(3), [g('h'), g('cx'), g('t')], 9)\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', flush=True)\n"
    )
    proc = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True, env=python_env())
    assert proc.stdout.readline().startswith("#0 Exploring")  # the search is running
    time.sleep(0.3)
    sent = time.monotonic()
    proc.send_signal(signal.SIGINT)
    out, _ = proc.communicate(timeout=60)
    assert time.monotonic() - sent < 1.0
    assert proc.returncode == 0 and out.splitlines()[-1] == "interrupted"
