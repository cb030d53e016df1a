import inspect
import os
import re

import pytest

import eqvora
from conftest import internal_failure, run_python, varint
from eqvora import Circ, Evaluator, Gate, IdentityCirc, IdentityProver, RawECCs

h, x, cx = (Gate.from_name(name) for name in ["h", "x", "cx"])

# cx h h cx h h with the second cx reversed: not derivable from the shorter identities of {h, cx}.
HARD = Circ([cx(0, 1), h(0), h(1), cx(1, 0), h(0), h(1)]).rotate_representative()
TWENTY = IdentityCirc(Circ([h(0)] * 20))
EMPTY = IdentityCirc(Circ([]))


@pytest.fixture(scope="module")
def eccs():
    return RawECCs.generate(Evaluator(2), [h, cx], 3).simplify().filter_single()


@pytest.fixture
def prover(eccs):
    return IdentityProver.build_from_eccs(eccs)


def dumped(prover, path):
    prover.dump_postcard(str(path))
    return path.read_bytes()


def test_build_prints_headings_and_draws_no_bar_off_a_terminal(eccs, capfd):
    print("before", end="")
    IdentityProver.build_from_eccs(eccs)
    out, err = capfd.readouterr()
    assert out == f"beforeBuilding identity prover from {len(eccs)} ECCs\nProving Identities\n"
    assert err == ""


def test_bar_is_drawn_when_stderr_is_a_terminal():
    code = """
import os, pty, subprocess, sys
parent, child = pty.openpty()
script = ("from eqvora import *; g = Gate.from_name; "
          "IdentityProver.build_from_eccs(RawECCs.generate(Evaluator(2), [g('h'), g('cx')], 3).simplify())")
proc = subprocess.run([sys.executable, "-c", script], stdout=subprocess.DEVNULL, stderr=child)
os.close(child)
text = b""
while True:
    try:
        chunk = os.read(parent, 4096)
    except OSError:
        break
    if not chunk:
        break
    text += chunk
print(proc.returncode, repr(text.decode()))
"""
    result = run_python(code, timeout=120)
    code_text, bar = result.stdout.strip().split(" ", 1)
    assert code_text == "0"
    bar = eval(bar)
    # Two bars (classes, then identities), each ending finished and on its own line; tty output uses CRLF.
    lines = [line for line in bar.replace("\r\n", "\n").split("\n") if line]
    assert len(lines) == 2
    for line in lines:
        final = line.split("\r")[-1]
        done, total = final.split("] ")[1].split(" ")[0].split("/")
        assert done == total and final.endswith("/s)")


def test_assumptions_are_copies_in_a_stable_order(eccs, prover):
    assumed = prover.get_assumed()
    assert HARD in assumed and len(set(assumed)) == len(assumed)
    assert all(identity.check() for identity in assumed)
    assumed.clear()
    assert prover.get_assumed() == IdentityProver.build_from_eccs(eccs).get_assumed()


def test_empty_and_known_identities_change_nothing(prover, tmp_path):
    before = dumped(prover, tmp_path / "before")
    for identity in [EMPTY, HARD, *prover.get_assumed()]:
        assert prover.add_identity(identity, 3, 1000) is False
    assert dumped(prover, tmp_path / "after") == before


@pytest.mark.parametrize("method", ["add_identity", "add_identity_search"])
@pytest.mark.parametrize("instrs, perm, shown", [
    ([("h", (0, 255))], 0x01000000, "h(0) (0)"),
    ([("swap", (0, 1))], 0x02000008, "swap(0, 1) (0 1)"),  # the identity up to a relabelling of qubits
])
def test_a_non_identity_is_refused_and_changes_nothing(prover, tmp_path, method, instrs, perm, shown):
    before = dumped(prover, tmp_path / "before")
    false = IdentityCirc.from_python({"instrs": instrs, "perm": {"raw": perm}})  # from_python checks nothing
    with pytest.raises(ValueError, match="^" + re.escape(f"Identity {{ {shown} }} is not an identity") + "$"):
        getattr(prover, method)(false, 3, 1000)
    assert dumped(prover, tmp_path / "after") == before


def test_add_identity_search_assumes_without_consulting_known(prover):
    # The target is already known; the search still runs and, at count limit 0, assumes it again as soon
    # as one new identity would be queued.
    visited, assumed = prover.add_identity_search(HARD, 0, 0)
    assert assumed is True and HARD in visited and len(visited) == 2
    assert prover.get_assumed()[-1] == HARD and prover.get_assumed().count(HARD) == 2
    assert isinstance(visited, set)


def test_the_proof_search_counts_the_target(eccs, prover):
    assert prover.prove_identity(HARD, 0, 0) == HARD
    for limit in range(4):
        searching = IdentityProver.build_from_eccs(eccs)
        added_visited, assumed = searching.add_identity_search(HARD, 0, limit)
        assert assumed and len(added_visited) == limit + 2
        visited, unproved = prover.prove_identity_with_visited(HARD, 0, limit + 1)
        assert (visited, unproved) == (added_visited, HARD)


def test_prove_identity_results(prover):
    assert prover.prove_identity(HARD, 3, 1000) is None
    # The empty identity has no rewrites, and a search that first reaches it fails there.
    assert prover.prove_identity(EMPTY, 3, 1000) == EMPTY
    h_pair = Circ([h(0), h(0)]).rotate_representative()
    assert len(prover.prove_identity(h_pair, 3, 1000)) == 0


def test_twenty_instructions_are_out_of_range(prover, tmp_path):
    before = dumped(prover, tmp_path / "before")
    message = "index out of bounds: the len is 20 but the index is 20"
    with internal_failure(message):
        prover.add_identity(TWENTY, 3, 1000)
    with internal_failure(message):
        prover.prove_identity(TWENTY, 3, 1000)
    with internal_failure(message):
        prover.par_apply_rules(TWENTY, 3)
    assert dumped(prover, tmp_path / "after") == before


def test_par_apply_rules(prover):
    assert prover.par_apply_rules(IdentityCirc(Circ([x(0), x(0)])), 3) == []
    grown = prover.par_apply_rules(HARD, 3)
    assert prover.par_apply_rules(HARD, 0) == [r for r in grown if len(r) <= len(HARD)]
    assert all(isinstance(r, IdentityCirc) and r.check() for r in grown)
    assert max(len(r) for r in grown) > len(HARD)
    assert prover.par_apply_rules(HARD, 2**64 - 1) == grown


def test_postcard_round_trip(eccs, prover, tmp_path):
    path = tmp_path / "prover.bin"
    prover.dump_postcard(path)  # path-like objects are accepted like texts
    loaded = IdentityProver.from_postcard(str(path))
    assert loaded.get_assumed() == prover.get_assumed()
    assert len(dumped(loaded, tmp_path / "again")) == path.stat().st_size
    for identity in [*loaded.get_assumed(), *(t[0] for t in eccs.to_identity_circuits())]:
        assert loaded.prove_identity_with_visited(identity, 2, 100) == prover.prove_identity_with_visited(
            identity, 2, 100
        )
        assert loaded.par_apply_rules(identity, 2) == prover.par_apply_rules(identity, 2)


NOT_WELL_ENCODED = "Failed to read postcard data: The original data was not well encoded"


@pytest.mark.parametrize(
    "content, error, message",
    [
        (None, OSError, "Failed to open file: No such file or directory"),
        (b"\x01\x01", ValueError, "Failed to read postcard data: Hit the end of buffer, expected more data"),
        (b"\x01\x01\x01\xc3\x00\xff\x00", ValueError, "Failed to read postcard data: Tried to parse invalid utf-8"),
        (b"\x01\x01\x03eq?\x00\xff\x80\x80\x80\x08", eqvora.InternalFailure, "Failed to deserialize Gate16 from eq?"),
        # An assumption cx(0) of one qubit, and one h(8) beyond any circuit.
        (b"\x01\x01\x02cx\x00\xff\x80\x80\x80\x08\x00\x00", ValueError, NOT_WELL_ENCODED),
        (b"\x01\x01\x01h\x08\xff\x80\x80\x80\x08\x00\x00", ValueError, NOT_WELL_ENCODED),
        # Assumptions and known identities that are none: h(0); h(3) beyond its one qubit; (1 0) alone.
        (b"\x01\x01\x01h\x00\xff\x80\x80\x80\x08\x00\x00", ValueError,
         "Failed to read postcard data: assumption Identity { h(0) (0) } is not an identity"),
        (b"\x01\x01\x01h\x03\xff\x80\x80\x80\x08\x00\x00", ValueError,
         "Failed to read postcard data: assumption Identity { h(3) (0) } is not an identity"),
        (b"\x00\x01\x00" + varint(0x02000001) + b"\x00", ValueError,
         "Failed to read postcard data: known identity Identity { (1 0) } is not an identity"),
    ],
)
def test_unreadable_files(tmp_path, content, error, message):
    path = tmp_path / "prover.bin"
    if content is not None:
        path.write_bytes(content)
    with pytest.raises(error, match="^" + re.escape(message) + "$"):
        IdentityProver.from_postcard(str(path))


def test_unwritable_files(prover, tmp_path):
    with pytest.raises(OSError, match="^Failed to create file: Is a directory$"):
        prover.dump_postcard(str(tmp_path))
    if os.path.exists("/dev/full"):
        with pytest.raises(ValueError, match="^Failed to write postcard data: The serialize buffer is full$"):
            prover.dump_postcard("/dev/full")


def test_no_constructor_and_signatures():
    for make in (IdentityProver, lambda: IdentityProver.__new__(IdentityProver)):
        with pytest.raises(TypeError):
            make()
    signatures = {
        "build_from_eccs": "(eccs)",
        "par_apply_rules": "(self, /, identity, additional_size)",
        "add_identity": "(self, /, identity, additional_size, count_limit)",
        "add_identity_search": "(self, /, identity, additional_size, count_limit)",
        "prove_identity": "(self, /, identity, additional_size, count_limit)",
        "prove_identity_with_visited": "(self, /, identity, additional_size, count_limit)",
        "export_proof": "(self, /, identity, additional_size, count_limit)",
        "get_assumed": "(self, /)",
        "from_postcard": "(filepath)",
        "dump_postcard": "(self, /, filepath)",
    }
    for name, signature in signatures.items():
        assert str(inspect.signature(getattr(IdentityProver, name))) == signature


def test_argument_conversion(prover):
    with pytest.raises(OverflowError):
        prover.prove_identity(HARD, -1, 10)
    with pytest.raises(TypeError):
        prover.prove_identity(HARD.inner, 3, 10)
    assert prover.prove_identity(identity=HARD, additional_size=3, count_limit=10) is None


def test_reentrant_use_during_a_change_is_refused(prover):
    # Signal handlers run while a search checks for interrupts; one that reaches the prover being changed
    # is refused, and its error ends the search.
    import signal

    def handler(signum, frame):
        prover.get_assumed()

    previous = signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, 0.001, 0.001)
    try:
        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            for _ in range(100000):
                prover.add_identity_search(HARD, 3, 1000)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


def test_every_identity_of_the_collection_is_provable_or_assumed(eccs, prover):
    # An identity whose rewriting reaches the empty identity first (h h) is not provable by the bounded
    # search, which counts the empty identity as not proved; such identities are assumptions.
    assumed = prover.get_assumed()
    for identity, _, _ in eccs.to_identity_circuits():
        assert prover.prove_identity(identity, 3, 100000) is None or identity in assumed, str(identity)


def test_one_and_two_worker_threads_give_the_same_prover(eccs, tmp_path):
    collection = tmp_path / "eccs.bin"
    eqvora.RawECCs.generate(Evaluator(2), [h, cx, Gate.from_name("t")], 4).simplify().filter_single().dump_postcard(
        collection
    )
    code = (
        "import eqvora\n"
        f"p = eqvora.IdentityProver.build_from_eccs(eqvora.ECCs.from_postcard({str(collection)!r}))\n"
        "print([str(a) for a in p.get_assumed()])\n"
        "print(sorted(str(k) for k in p.prove_identity_with_visited(p.get_assumed()[-1], 3, 1000)[0]))\n"
    )
    one, two = (run_python(code, env={"EQVORA_NUM_THREADS": n}, check=True).stdout for n in "12")
    assert one == two and "Identity" in one
