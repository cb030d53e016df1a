import io
import json
import os
import pty
import re
import signal
import subprocess
import sys
from types import SimpleNamespace

import pytest

import eqvora
from eqvora import cli
from eqvora.circuit_text import parse_identity
from eqvora.status_line import GenerateStatus, StatusLine
from conftest import collection_bytes, python_env, run_eqvora


def summary(stdout):
    """The `label  value` rows of a command's summary."""
    return dict(re.findall(r"^  (\S.*?)  +(\S.*)$", stdout, re.MULTILINE))


def assert_user_error(result, message):
    """Exit status 2, and all of stderr is one error line holding `message`: no traceback, no report of the
    core's."""
    assert result.returncode == 2, result.stderr
    [line] = result.stderr.splitlines()
    assert line.startswith("eqvora: error: ")
    assert message in line


def write_collection(path, classes, nqubits):
    """A collection file, by hand: `classes` is a list of classes, each a list of (gate, qubit) circuits."""
    path.write_bytes(collection_bytes(classes, nqubits))


@pytest.mark.parametrize("extra, search", [([], "permutation-reduced"), (["--naive"], "exhaustive")])
def test_generate_writes_both_files_and_a_summary_that_matches_them(tmp_path, extra, search):
    result = run_eqvora("generate", "h,cx", "--qubits", 2, "--max-size", 3, *extra,
                        "--out", tmp_path / "eccs.bin", "--quartz", tmp_path / "eccs.json")
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("#0 Exploring  (0 queued, 1 ECCs, 0 circs, 0 circs perm)\n")
    assert f"generated h, cx on 2 qubits, up to 3 instructions ({search} search)" in result.stdout
    rows = summary(result.stdout)
    eccs = eqvora.ECCs.from_postcard(str(tmp_path / "eccs.bin"))
    classes = eccs.to_list()
    assert int(rows["classes"]) == len(eccs)
    assert int(rows["with 2+ circuits"]) == len(eccs.filter_single()) > 0
    assert int(rows["circuits"]) == sum(len(ecc.circuits()) for ecc in classes)
    assert rows["collection"] == str(tmp_path / "eccs.bin")
    assert rows["Quartz JSON"] == str(tmp_path / "eccs.json")
    document = json.loads((tmp_path / "eccs.json").read_text())
    assert document[0] == [[0], [0]] and len(document[1]) >= len(eccs.filter_single())


def test_quiet_hides_the_progress_lines_and_creates_the_output_folder(tmp_path):
    out = tmp_path / "new" / "eccs.bin"
    result = run_eqvora("generate", "t1/2,rz(pi/5)", "--qubits", 1, "--max-size", 2, "-q", "--out", out)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("generated t1/2, rz(pi/5) on 1 qubit, up to 2 instructions")
    assert "Exploring" not in result.stdout
    assert len(eqvora.ECCs.from_postcard(str(out))) == int(summary(result.stdout)["classes"])


def run_on_a_terminal(*args):
    """Runs `python -m eqvora ARGS...` with standard output and standard error on one pseudo-terminal; returns
    the exit status and everything the terminal received (its newlines are carriage return, newline)."""
    leader, follower = pty.openpty()
    command = [sys.executable, "-m", "eqvora", *map(str, args)]
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=follower, stderr=follower,
                            env=python_env({"COLUMNS": "200"}))
    os.close(follower)
    received = b""
    try:
        while data := os.read(leader, 65536):
            received += data
    except OSError:  # EIO: the command has ended and closed the terminal
        pass
    finally:
        os.close(leader)
    return proc.wait(timeout=60), received.decode()


def test_generate_on_a_terminal_shows_one_status_line_instead_of_the_progress_lines(tmp_path):
    out = tmp_path / "eccs.bin"
    status, screen = run_on_a_terminal("generate", "h,cx,t", "--qubits", 3, "--max-size", 5, "--out", out)
    assert status == 0, screen
    assert "Exploring" not in screen
    assert re.match(r"\rsearching: 0 explored( \(0/s\))?, 0 queued, 1 classes, \d+\.\d s\x1b\[K", screen)
    assert f"\rsimplifying, " in screen and f"\rwriting {out}, " in screen
    # The line is cleared before the summary, which covers the whole command.
    summary_start = screen.index("generated h, cx, t on 3 qubits")
    assert screen[:summary_start].endswith("\r\x1b[K")
    rows = summary(screen.replace("\r\n", "\n"))
    assert int(rows["classes"]) == len(eqvora.ECCs.from_postcard(str(out)))

    status, screen = run_on_a_terminal("generate", "h,cx,t", "--qubits", 3, "--max-size", 3, "--out", out,
                                       "--progress-lines")
    assert status == 0, screen
    assert screen.startswith("#0 Exploring  (0 queued, 1 ECCs, 0 circs, 0 circs perm)\r\n")
    assert "searching:" not in screen


def test_the_status_line_shows_the_search_at_most_ten_times_a_second_and_then_each_step(monkeypatch):
    monkeypatch.setenv("COLUMNS", "200")
    now = 10.0
    terminal = io.StringIO()
    status = GenerateStatus(StatusLine(terminal, clock=lambda: now))
    for now, explored in [(12.0, 4000), (12.05, 4400), (12.5, 4800)]:
        status.report(explored, 120, 9000, 50000, 60000)
    now = 13.0
    status.step("simplifying")
    assert terminal.getvalue().split("\x1b[K") == [
        "\rsearching: 4,000 explored (2,000/s), 120 queued, 9,000 classes, 2.0 s",
        "\rsearching: 4,800 explored (1,920/s), 120 queued, 9,000 classes, 2.5 s",
        "\rsimplifying, 3.0 s",
        "",
    ]
    monkeypatch.setenv("COLUMNS", "21")  # never wider than the terminal: a wrapped line cannot be redrawn
    status.step("writing a/long/path")
    assert terminal.getvalue().endswith("\rwriting a/long/path,\x1b[K")


def test_gates_lists_the_builtin_gates_with_qubits_parameters_and_adjoints():
    result = run_eqvora("gates")
    assert (result.returncode, result.stderr) == (0, "")
    header, *lines = result.stdout.splitlines()
    assert header.split() == ["gate", "qubits", "parameters", "adjoint"]
    rows = {line.split()[0]: line.split()[1:] for line in lines}
    assert list(rows) == list(eqvora.builtin_gates())
    assert (rows["cx"], rows["t"], rows["rz(pi/3)"]) == (["2", "-", "cx"], ["1", "-", "tdg"],
                                                         ["1", "pi/3", "rz(-pi/3)"])


@pytest.mark.parametrize("name, hint", [
    ("cz2", "(did you mean 'cz'?)"),
    ("CX", "(did you mean 'cx'?)"),
    ("rz", "(did you mean 'rz(pi/3)', 'rz(-pi/3)', 'rz(pi/5)', 'rz(-pi/5)', 'rz(pi/16)' or 'rz(-pi/16)'?)"),
    ("frobnicate", "(see 'eqvora gates' for the built-in gates)"),
])
def test_an_unknown_gate_lists_the_close_matches(tmp_path, name, hint):
    result = run_eqvora("generate", f"h,{name}", "--qubits", 1, "--max-size", 1, "--out", tmp_path / "x.bin")
    assert_user_error(result, f"unknown gate '{name}' in 'h,{name}' {hint}")


def test_check_passes_a_generated_collection(tmp_path):
    path = tmp_path / "eccs.bin"
    assert run_eqvora("generate", "h,t", "--qubits", 1, "--max-size", 3, "-q", "--out", path).returncode == 0
    result = run_eqvora("check", path)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == f"OK: all {len(eqvora.ECCs.from_postcard(str(path)))} classes of {path} pass " \
                            "the randomized check\n"


@pytest.mark.parametrize("path", ["empty.bin", "/dev/zero"])
def test_check_says_when_a_file_holds_no_classes(tmp_path, path):
    (tmp_path / "empty.bin").write_bytes(collection_bytes([], nqubits=2))
    path = tmp_path / path
    result = run_eqvora("check", path)
    assert (result.returncode, result.stdout, result.stderr) == (0, f"NOTHING TO CHECK: {path} holds no classes\n", "")


@pytest.mark.parametrize("bad, nqubits, shown", [
    ([[("h", 0)], [("x", 0)]], 1, "h(0),\n\tx(0)"),
    ([[("h", 0)], [("swap", 0, 1), ("h", 0)]], 2, "h(0),\n\tswap(0, 1) h(0)"),  # a relabelling of qubits
])
def test_check_reports_the_classes_that_fail(tmp_path, bad, nqubits, shown):
    path = tmp_path / "bad.bin"
    write_collection(path, [[[("h", 0)], [("h", 0)]], bad, [[("z", 0)]]], nqubits)
    result = run_eqvora("check", path)
    assert result.returncode == 1
    assert result.stdout == (f"FAILED: 1 of 3 classes of {path} fail the randomized check:\n"
                             f"ECC {{\n\t{shown},\n}}\n")


@pytest.mark.parametrize("gates, message", [
    ("h,(cx", "unbalanced parentheses in 'h,(cx'"),
    ("rz(pi/3", "unbalanced parentheses in 'rz(pi/3'"),
    ("h)", "unbalanced parentheses in 'h)'"),
    ("h),(cx", "unbalanced parentheses in 'h),(cx'"),
    ("", "the gate list is empty"),
    ("  ", "the gate list is empty"),
])
def test_a_gate_list_that_drops_gates_is_a_usage_error(tmp_path, capsys, gates, message):
    out = tmp_path / "x.bin"
    status = cli.main(["generate", gates, "--qubits", "1", "--max-size", "1", "--out", str(out)])
    captured = capsys.readouterr()
    assert (status, captured.out) == (2, "")
    assert captured.err == f"eqvora: error: argument GATES: {message} (see 'eqvora generate --help')\n"
    assert not out.exists()


def test_user_errors_of_generate(tmp_path):
    (tmp_path / "file").write_text("")
    cases = [
        (["h,foo", "--qubits", 2, "--max-size", 2], "argument GATES: unknown gate 'foo' in 'h,foo'"),
        (["h,,cx", "--qubits", 2, "--max-size", 2], "argument GATES: empty gate name in 'h,,cx'"),
        (["h", "--qubits", 6, "--max-size", 2], "argument --qubits: 6 is out of range: expected 1 to 5"),
        (["h", "--qubits", "two", "--max-size", 2], "argument --qubits: 'two' is not an integer"),
        (["h", "--qubits", 1, "--max-size", -1], "argument --max-size: -1 is out of range"),
    ]
    for args, message in cases:
        assert_user_error(run_eqvora("generate", *args, "--out", tmp_path / "x.bin"), message)
    assert_user_error(run_eqvora("generate", "h", "--qubits", 1, "--max-size", 1),
                      "the following arguments are required: --out (see 'eqvora generate --help')")
    inside_a_file = tmp_path / "file" / "x.bin"
    assert_user_error(run_eqvora("generate", "h", "--qubits", 1, "--max-size", 1, "--out", inside_a_file),
                      f"cannot write {inside_a_file}: ")
    assert_user_error(run_eqvora(), "the following arguments are required: COMMAND (see 'eqvora --help')")
    assert_user_error(run_eqvora("frobnicate"), "argument COMMAND: invalid choice: 'frobnicate'")
    assert not (tmp_path / "x.bin").exists()


def test_user_errors_of_reading_a_collection(tmp_path):
    good = tmp_path / "good.bin"
    write_collection(good, [[[("h", 0)], [("h", 0)]]], nqubits=1)
    (tmp_path / "truncated.bin").write_bytes(good.read_bytes()[:5])
    write_collection(tmp_path / "unknown.bin", [[[("nosuchgate", 0)]]], nqubits=1)
    (tmp_path / "binary.bin").write_bytes(b"\x01\x01\x01\x02\n\x07\x00\xff")
    write_collection(tmp_path / "qubit.bin", [[[("h", 0)], [("h", 3)]]], nqubits=1)
    cases = [
        ("missing.bin", "cannot read collection file {}: Failed to open file: "),
        ("truncated.bin", "cannot read collection file {}: Failed to read postcard data: Hit the end of"),
        ("unknown.bin", "cannot read collection file {}: it names an unknown gate 'nosuchgate'"),
        ("binary.bin", "cannot read collection file {}: it names an unknown gate '\\n\\x07"),
        ("qubit.bin", "cannot read collection file {}: Failed to read postcard data: The original data was not well "
                      "encoded"),
    ]
    for name, message in cases:
        assert_user_error(run_eqvora("check", tmp_path / name), message.format(tmp_path / name))


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    """A collection of {h, cx, t} on two qubits up to three instructions, and the prover built from it."""
    folder = tmp_path_factory.mktemp("prover")
    collection, prover = folder / "eccs.bin", folder / "prover.bin"
    assert run_eqvora("generate", "h,cx,t", "--qubits", 2, "--max-size", 3, "-q", "--out", collection).returncode == 0
    result = run_eqvora("prove", collection, "--out", prover, "--show-assumptions")
    assert result.returncode == 0, result.stderr
    return collection, prover, result


def listed_assumptions(stdout):
    return re.findall(r"^  \d+: (Identity \{.*\})$", stdout, re.MULTILINE)


def test_prove_builds_the_prover_writes_it_and_lists_its_assumptions(built):
    collection, prover, result = built
    assert result.stdout.startswith("Building identity prover from ")
    eccs = eqvora.ECCs.from_postcard(str(collection)).filter_single()
    assumed = [str(identity) for identity in eqvora.IdentityProver.from_postcard(str(prover)).get_assumed()]
    rows = summary(result.stdout)
    assert int(rows["classes"]) == len(eccs)
    assert int(rows["identities"]) == len({identity for identity, _, _ in eccs.to_identity_circuits()})
    assert int(rows["assumptions"]) == len(assumed) > 1
    assert rows["prover file"] == str(prover)
    assert f"assumptions ({len(assumed)} of {len(assumed)}):" in result.stdout
    assert listed_assumptions(result.stdout) == assumed

    loaded = run_eqvora("prove", "--prover", prover, "--show-assumptions", 1)
    assert loaded.returncode == 0, loaded.stderr
    assert summary(loaded.stdout) == {"prover": str(prover), "assumptions": str(len(assumed))}
    assert listed_assumptions(loaded.stdout) == assumed[:1]
    quiet = run_eqvora("prove", collection, "-q")
    assert quiet.stdout.startswith("identity prover\n") and "prover file" not in quiet.stdout


def test_proof_prints_the_derivation_of_an_identity(built):
    _, prover, _ = built
    text = "cx(0, 1) t(0) cx(1, 0) cx(0, 1) tdg(1) (1 0)"
    target = parse_identity(text)
    expected = eqvora.IdentityProver.from_postcard(str(prover)).export_proof(target, 3, 100_000)
    assert expected is not None and len(expected.raw) > 1
    result = run_eqvora("proof", prover, text, "-q")
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == f"proof of {target} from the prover's assumptions:\n{expected}"


def test_proof_of_an_assumption_is_the_assumption(built):
    _, prover, result = built
    for assumption in listed_assumptions(result.stdout):
        proof = run_eqvora("proof", prover, assumption, "-q")
        assert proof.returncode == 0, proof.stderr
        assert proof.stdout.splitlines()[1:] == [f"0: {assumption} <- ASSUME"]


def test_proof_says_when_the_limits_are_too_small(built):
    _, prover, _ = built
    text = "cx(0, 1) t(0) cx(1, 0) cx(0, 1) tdg(1) (1 0)"
    result = run_eqvora("proof", prover, text, "--count-limit", 0, "-q")
    assert result.returncode == 1
    assert result.stdout.startswith("provable, but no proof could be exported within the limits "
                                    "(--additional-size 3, --count-limit 0); a larger --count-limit may help: ")
    beyond = run_eqvora("proof", prover, " ".join(["t(0)"] * 8))
    assert (beyond.returncode, beyond.stderr) == (1, "")
    assert beyond.stdout == "not provable within the limits (--additional-size 3, --count-limit 100000): " \
                            "Identity { t(0) t(0) t(0) t(0) t(0) t(0) t(0) t(0) (0) }\n"
    # No limit helps with a gate that no rule holds.
    unrelated = run_eqvora("proof", prover, "h(0) x(0) z(1) x(0) h(0) z(1)")
    assert (unrelated.returncode, unrelated.stderr) == (1, "")
    assert unrelated.stdout.startswith("not provable: the prover has no rule with x, z: Identity { ")


def test_user_errors_of_prove_and_proof(built, tmp_path):
    collection, prover, _ = built
    assert_user_error(run_eqvora("prove"), "one of the arguments PATH --prover is required")
    assert_user_error(run_eqvora("prove", collection, "--prover", prover),
                      "argument --prover: not allowed with argument PATH")
    assert_user_error(run_eqvora("prove", tmp_path / "none.bin"), "cannot read collection file ")
    assert_user_error(run_eqvora("prove", "--prover", collection), f"cannot read prover file {collection}: ")
    assert_user_error(run_eqvora("prove", collection, "--show-assumptions", "all"), "'all' is not an integer")
    assert_user_error(run_eqvora("proof", collection, "h(0) h(0)"), f"cannot read prover file {collection}: ")
    cases = [
        (["h(0) h(7)"], "not an identity: Circuit { h(0) h(7) (0 1 2 3 4 5 6 7) } does not act as the identity"),
        (["h(0) foo(0)"], "unknown gate 'foo'"),
        (["cx(0) cx(0)"], "'cx(0)': gate cx acts on 2 qubits, not 1"),
        ([""], "the identity has no instructions"),
        (["h(0) h(0)", "--count-limit", "-5"], "argument --count-limit: -5 is out of range"),
        (["h(0) h(0)", "--additional-size", "x"], "argument --additional-size: 'x' is not an integer"),
    ]
    for args, message in cases:
        assert_user_error(run_eqvora("proof", prover, *args), message)


def test_one_seed_writes_the_same_files_at_one_and_two_worker_threads(tmp_path):
    files = {}
    for threads in (1, 2):
        folder = tmp_path / str(threads)
        env = {"EQVORA_NUM_THREADS": str(threads)}
        generated = run_eqvora("generate", "h,cx,t", "--qubits", 3, "--max-size", 4, "--seed", 7, "-q",
                               "--out", folder / "eccs.bin", "--quartz", folder / "eccs.json", env=env)
        assert generated.returncode == 0, generated.stderr
        proved = run_eqvora("prove", folder / "eccs.bin", "--out", folder / "prover.bin", "-q", env=env)
        assert proved.returncode == 0, proved.stderr
        files[threads] = {name: (folder / name).read_bytes() for name in ("eccs.bin", "eccs.json", "prover.bin")}
    assert files[1] == files[2]

    # A script with the same seed writes the same collection.
    gates = [eqvora.Gate.from_name(name) for name in ("h", "cx", "t")]
    script = eqvora.RawECCs.generate(eqvora.Evaluator.seeded(3, 7), gates, 4).simplify()
    script.dump_postcard(str(tmp_path / "script.bin"))
    assert (tmp_path / "script.bin").read_bytes() == files[1]["eccs.bin"]


@pytest.mark.parametrize("seed, message", [("-1", "-1 is out of range: expected 0 to 18446744073709551615"),
                                           ("2**3", "'2**3' is not an integer")])
def test_bad_seeds(tmp_path, seed, message):
    result = run_eqvora("generate", "h", "--qubits", 1, "--max-size", 1, "--seed", seed, "--out", tmp_path / "x")
    assert_user_error(result, f"argument --seed: {message}")


def test_version_is_the_packages():
    result = run_eqvora("--version")
    assert (result.returncode, result.stdout, result.stderr) == (0, f"eqvora {eqvora.__version__}\n", "")
    assert re.fullmatch(r"\d+\.\d+\.\d+\S*", eqvora.__version__)


# --- output, memory and paths that fail -----------------------------------------------------------------


def eqvora_command(*args):
    return [sys.executable, "-m", "eqvora", *map(str, args)]


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_a_full_standard_output_is_a_user_error(built):
    collection, _, _ = built
    for command in (["check", collection], ["prove", collection, "--show-assumptions"]):
        with open("/dev/full", "w") as full:
            result = subprocess.run(eqvora_command(*command), stdout=full, stderr=subprocess.PIPE, text=True,
                                    env=python_env())
        assert_user_error(result, "eqvora: error: cannot write to standard output: No space left on device")
        assert len(result.stderr.splitlines()) == 1


def test_a_closed_output_pipe_ends_quietly(tmp_path):
    read_end, write_end = os.pipe()
    os.close(read_end)  # as `| head -1` does once it has its line
    try:
        result = subprocess.run(eqvora_command("generate", "h,cx,t", "--qubits", 2, "--max-size", 3,
                                               "--out", tmp_path / "eccs.bin"),
                                stdout=write_end, stderr=subprocess.PIPE, text=True, env=python_env())
    finally:
        os.close(write_end)
    assert (result.returncode, result.stderr) == (2, "")
    assert len(eqvora.ECCs.from_postcard(str(tmp_path / "eccs.bin"))) > 1  # the work itself was done


def test_running_out_of_memory_is_a_user_error(tmp_path, monkeypatch, capsys):
    def exhausted(*args):
        raise MemoryError

    monkeypatch.setattr(cli, "RawECCs", SimpleNamespace(generate=exhausted, generate_naive=exhausted))
    status = cli.main(["generate", "h", "--qubits", "1", "--max-size", "1", "--out", str(tmp_path / "eccs.bin")])
    assert (status, capsys.readouterr().err) == (2, "eqvora: error: out of memory\n")


@pytest.mark.parametrize("where", ["below a file", "a folder"])
def test_an_unwritable_output_path_is_reported_before_the_work(built, tmp_path, where):
    collection, _, _ = built
    (tmp_path / "file").write_text("")
    out = tmp_path / "file" / "out.bin" if where == "below a file" else tmp_path
    for args in (["generate", "h,cx,t", "--qubits", 2, "--max-size", 3, "--out", out],
                 ["generate", "h,cx,t", "--qubits", 2, "--max-size", 3, "--out", tmp_path / "ok.bin", "--quartz", out],
                 ["prove", collection, "--out", out]):
        result = run_eqvora(*args)
        assert_user_error(result, f"cannot write {out}: ")
        assert result.stdout == ""  # no progress line: the search did not run
    assert sorted(os.listdir(tmp_path)) == ["file"]


def test_terminal_escapes_from_a_file_are_printed_escaped(tmp_path):
    path = tmp_path / "crafted.bin"
    write_collection(path, [[[("\x1b[2J\x1b[HFAKE: all classes pass\x9b2J", 0)]]], nqubits=1)
    result = run_eqvora("check", path)
    assert_user_error(result, "it names an unknown gate '\\x1b[2J\\x1b[HFAKE: all classes pass\\x9b2J'")
    assert not any(char in result.stderr + result.stdout for char in "\x1b\x9b")


def run_with_closed(stream, *args):
    """Runs `python -m eqvora ARGS...` with standard output (`stream` 1) or standard error (2) closed,
    capturing the other one."""
    return subprocess.run(["sh", "-c", f'exec "$@" {stream}>&-', "sh", *eqvora_command(*args)],
                          capture_output=True, text=True, env=python_env())


def test_closed_standard_output_still_writes_the_files_and_says_so_in_one_line(tmp_path):
    closed = "eqvora: error: cannot write to standard output: it is closed\n"
    result = run_with_closed(1, "gates")
    assert (result.returncode, result.stderr) == (2, closed)
    out = tmp_path / "eccs.bin"
    result = run_with_closed(1, "generate", "h,cx,t", "--qubits", 2, "--max-size", 3, "--out", out,
                             "--quartz", tmp_path / "eccs.json")
    assert (result.returncode, result.stderr) == (2, closed)
    # The progress lines went nowhere: not into a file that took the free descriptor.
    assert len(eqvora.ECCs.from_postcard(str(out))) > 1
    json.loads((tmp_path / "eccs.json").read_text())


@pytest.mark.parametrize("args", [["check", "missing.bin"], ["generate", "h,(cx", "--qubits", 1, "--max-size", 1,
                                                                 "--out", "x.bin"], ["frobnicate"]])
def test_with_standard_error_closed_errors_never_reach_standard_output(args):
    result = run_with_closed(2, *args)
    assert (result.returncode, result.stdout) == (2, "")


def test_sigterm_cleans_up_like_ctrl_c_and_exits_with_143(tmp_path):
    out = tmp_path / "eccs.bin"
    proc = subprocess.Popen(eqvora_command("generate", "h,cx,t,s", "--qubits", 3, "--max-size", 7, "--out", out),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=python_env())
    assert proc.stdout.readline().startswith("#0 Exploring")  # the search has begun
    proc.send_signal(signal.SIGTERM)
    stdout, stderr = proc.communicate(timeout=60)
    assert (proc.returncode, stderr) == (143, "eqvora: terminated\n")
    assert os.listdir(tmp_path) == []  # neither the file nor a temporary one


@pytest.fixture(scope="module")
def files_of_each_kind(built, tmp_path_factory):
    """A collection, a prover, a Quartz ECC set, an OpenQASM text, a folder, an empty file and a collection
    that names a gate of 5000 characters."""
    collection, prover, _ = built
    folder = tmp_path_factory.mktemp("kinds")
    quartz = folder / "a.json"
    eqvora.ECCs.from_postcard(str(collection)).dump_quartz(str(quartz))
    (folder / "a.qasm").write_text('OPENQASM 2.0;\ninclude "qelib1.inc";\nqreg q[1];\nh q[0];\n')
    (folder / "empty").write_bytes(b"")
    (folder / "folder").mkdir()
    write_collection(folder / "long.bin", [[[("A" * 5000, 0)]]], nqubits=1)
    return {"collection": collection, "prover": prover, "quartz": quartz, "qasm": folder / "a.qasm",
            "empty": folder / "empty", "folder": folder / "folder", "long": folder / "long.bin"}


@pytest.mark.parametrize("command, kind, message", [
    (["proof", "{}", "h(0) h(0)"], "quartz",
     "cannot read prover file {}: it looks like Quartz JSON, which `eqvora prove` reads from a file named *.json"),
    (["check", "{}"], "prover",
     "cannot read collection file {}: it looks like a prover file, which `eqvora proof` and "
     "`eqvora prove --prover` read"),
    (["prove", "--prover", "{}"], "collection",
     "cannot read prover file {}: it looks like a collection file, which `eqvora check` and `eqvora prove` read"),
    (["prove", "{}"], "qasm",
     "cannot read collection file {}: it looks like OpenQASM, which `eqvora.interop.from_qasm` reads"),
    (["check", "{}"], "empty", "cannot read collection file {}: it is empty"),
    (["check", "{}"], "folder", "cannot read collection file {}: it is a directory"),
    (["prove", "--prover", "{}"], "folder", "cannot read prover file {}: it is a directory"),
    (["check", "{}"], "long", "cannot read collection file {}: it names an unknown gate '" + "A" * 80 + "…'"),
])
def test_a_file_of_the_wrong_kind_says_what_it_seems_to_be(files_of_each_kind, command, kind, message):
    path = files_of_each_kind[kind]
    result = run_eqvora(*[arg.format(path) for arg in command])
    assert_user_error(result, message.format(path))
    assert result.stderr.endswith(message.format(path) + "\n")


def test_misleading_messages_of_the_command_line(built, tmp_path):
    collection, prover, _ = built
    for args in (["generate", "h,cx", "--qubits", 2, "--max-size", 3, "--out", ""],
                 ["generate", "h,cx", "--qubits", 2, "--max-size", 3, "--out", tmp_path / "x", "--quartz", ""],
                 ["prove", collection, "--out", ""]):
        result = run_eqvora(*args)
        assert_user_error(result, "cannot write to an empty path: give a file name")
        assert result.stdout == ""  # said before the work
    # Any message quoting a file is cut short, whatever reader wrote it.
    crafted = tmp_path / "long.json"
    crafted.write_text(json.dumps([[[0], [0]], {"0_0": [[[1, 1], [["A" * 5000, ["Q0"], ["Q0"]]]]]}]))
    result = run_eqvora("prove", crafted)
    assert_user_error(result, f"cannot read Quartz JSON file {crafted}: ")
    assert "A" * 200 not in result.stderr and result.stderr.endswith("A…\n")
    long_identity = " ".join(["h(0)"] * 20)
    assert_user_error(run_eqvora("proof", prover, long_identity),
                      "the prover handles identities of at most 19 instructions; Identity { h(0) ")


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
@pytest.mark.parametrize("option", ["--version", "--help"])
def test_version_and_help_to_a_full_disk_are_a_user_error(option):
    with open("/dev/full", "w") as full:
        result = subprocess.run(eqvora_command(option), stdout=full, stderr=subprocess.PIPE, text=True,
                                env=python_env())
    assert (result.returncode, result.stderr) == (
        2, "eqvora: error: cannot write to standard output: No space left on device\n")
