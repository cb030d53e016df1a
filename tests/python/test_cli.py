import json
import re

import pytest

import eqvora
from conftest import run_eqvora


def summary(stdout):
    """The `label  value` rows of a command's summary."""
    return dict(re.findall(r"^  (\S.*?)  +(\S.*)$", stdout, re.MULTILINE))


def assert_user_error(result, message):
    """Exit status 2, no traceback, and the last line of stderr is the error line holding `message`."""
    assert result.returncode == 2, result.stderr
    assert "Traceback" not in result.stderr
    last = result.stderr.splitlines()[-1]
    assert last.startswith("eqvora: error: ")
    assert message in last


def write_collection(path, classes, nqubits):
    """A collection file, by hand: `classes` is a list of classes, each a list of (gate, qubit) circuits."""
    def varint(value):
        out = bytearray()
        while value >= 0x80:
            out.append(value & 0x7F | 0x80)
            value >>= 7
        return bytes(out + bytes([value]))

    data = varint(len(classes))
    for circuits in classes:
        data += varint(len(circuits))
        for instrs in circuits:
            data += varint(len(instrs))
            for gate, qubit in instrs:
                data += varint(len(gate)) + gate.encode() + bytes([qubit, 0xFF])
            data += varint(nqubits << 24 | sum(q << 3 * q for q in range(nqubits)))
    path.write_bytes(data + varint(nqubits))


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


def test_check_passes_a_generated_collection(tmp_path):
    path = tmp_path / "eccs.bin"
    assert run_eqvora("generate", "h,t", "--qubits", 1, "--max-size", 3, "-q", "--out", path).returncode == 0
    result = run_eqvora("check", path)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == f"OK: all {len(eqvora.ECCs.from_postcard(str(path)))} classes of {path} pass " \
                            "the randomized check\n"


def test_check_reports_the_classes_that_fail(tmp_path):
    path = tmp_path / "bad.bin"
    write_collection(path, [[[("h", 0)], [("h", 0)]], [[("h", 0)], [("x", 0)]], [[("z", 0)]]], nqubits=1)
    result = run_eqvora("check", path)
    assert result.returncode == 1
    assert result.stdout == (f"FAILED: 1 of 3 classes of {path} fail the randomized check:\n"
                             "ECC {\n\th(0),\n\tx(0),\n}\n")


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
        ("unknown.bin", "cannot read collection file {}: Failed to deserialize Gate16 from nosuchgate"),
        ("binary.bin", "cannot read collection file {}: Failed to deserialize Gate16 from \\n\\x07"),
        ("qubit.bin", "cannot check {}: index out of bounds: the len is 2 but the index is 8"),
    ]
    for name, message in cases:
        assert_user_error(run_eqvora("check", tmp_path / name), message.format(tmp_path / name))
