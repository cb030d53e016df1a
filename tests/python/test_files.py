import json

import numpy as np
import pytest

import eqvora
from conftest import collection_bytes, g, internal_failure, run_python, varint

Evaluator, RawECCs, ECCs, Gate = eqvora.Evaluator, eqvora.RawECCs, eqvora.ECCs, eqvora.Gate


def load_bytes(tmp_path, data):
    path = tmp_path / "eccs.bin"
    path.write_bytes(bytes(data))
    return ECCs.from_postcard(str(path))


def test_round_trip(tmp_path, eccs):
    path = tmp_path / "eccs.bin"
    eccs.dump_postcard(str(path))
    assert ECCs.from_postcard(str(path)) == eccs
    eccs.dump_postcard(path)  # path-like objects are accepted too
    assert ECCs.from_postcard(path) == eccs
    # Extra bytes after the collection are not read.
    path.write_bytes(path.read_bytes() + b"\x07junk")
    assert ECCs.from_postcard(str(path)) == eccs


def test_exact_bytes_of_the_smallest_collections(tmp_path):
    seed = RawECCs(Evaluator(1)).simplify()
    path = tmp_path / "seed.bin"
    seed.dump_postcard(str(path))
    assert path.read_bytes() == bytes([0x01, 0x01, 0x00, 0x80, 0x80, 0x80, 0x08, 0x01])
    empty = seed.filter_single()
    empty.dump_postcard(str(path))
    assert path.read_bytes() == bytes([0x00, 0x01]) and len(empty) == 0
    assert load_bytes(tmp_path, [0x01, 0x01, 0x00, 0x88, 0x80, 0x80, 0x10, 0x02]).to_list()[0].circuits() == [[]]


def test_parameterized_and_adjoint_gates_are_stored_by_display_text(tmp_path):
    rz = g("rz(pi/3)")
    eccs = RawECCs.generate(Evaluator(1), [rz, g("h")], 2).simplify()
    path = tmp_path / "rz.bin"
    eccs.dump_postcard(str(path))
    assert b"\x08rz(pi/3)" in path.read_bytes()
    assert ECCs.from_postcard(str(path)) == eccs


def test_python_defined_gate_needs_registering_again(tmp_path):
    path = tmp_path / "user.bin"
    code = (
        "import numpy as np, eqvora\n"
        "u = eqvora.Gate('user_gate', [], np.diag([1, np.exp(0.4242j)]).astype(np.complex128))\n"
        "e = eqvora.RawECCs.generate(eqvora.Evaluator(1), [u], 2).simplify()\n"
        f"e.dump_postcard({str(path)!r})\n"
    )
    run_python(code, check=True)
    with internal_failure("Failed to deserialize Gate16 from user_gate"):
        ECCs.from_postcard(str(path))
    user = Gate("user_gate", [], np.diag([1, np.exp(0.4242j)]).astype(np.complex128))
    user.adjoint()  # the file also mentions the adjoint, named user_gate†
    assert len(ECCs.from_postcard(str(path))) >= 2


def test_truncation_anywhere_is_the_end_of_buffer_error(tmp_path, eccs):
    path = tmp_path / "eccs.bin"
    eccs.filter_single().dump_postcard(str(path))
    data = path.read_bytes()
    for cut in sorted({0, 1, 2, 3, len(data) // 2, len(data) - 1}):
        path.write_bytes(data[:cut])
        with pytest.raises(ValueError, match="^Failed to read postcard data: Hit the end of buffer, expected more data$"):
            ECCs.from_postcard(str(path))


@pytest.mark.parametrize("data, message", [
    ([0x80, 0x80, 0x80, 0x80, 0x10], "Found a varint that didn't terminate"),
    ([0x01, 0x01, 0x01, 0x02, 0xC3, 0x28, 0x00, 0xFF, 0x80, 0x80, 0x80, 0x08, 0x01], "Tried to parse invalid utf-8"),
    ([0x00, 0x80, 0x80, 0x80, 0x80, 0x10], "Deserialization error"),
    ([0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 0x00, 0x00], "Hit the end of buffer, expected more data"),
])
def test_malformed_files(tmp_path, data, message):
    with pytest.raises(ValueError, match="^Failed to read postcard data: " + message):
        load_bytes(tmp_path, data)


@pytest.mark.parametrize("data", [
    collection_bytes([[]], 1),                              # a class without circuits
    collection_bytes([[[("cx", 0)]]], 2),                   # fewer qubits than the gate acts on
    collection_bytes([[[("h", 0, 1)]]], 2),                 # more qubits than the gate acts on
    collection_bytes([[[("h", 0xFF, 0)]]], 2),              # a second qubit without a first
    collection_bytes([[[("cx", 1, 1)]]], 2),                # a repeated qubit
    collection_bytes([[[("h", 0)], [("h", 2)]]], 2),        # a qubit at the collection's qubit count
    collection_bytes([[[("h", 0)], [("cx", 0, 9)]]], 8),    # a qubit beyond any circuit
    b"\x01\x01\x00" + varint(1 << 24) + b"\x02",              # a permutation of one qubit out of two
    b"\x01\x01\x00" + varint(2 << 24 | 2 << 3 | 1) + b"\x02",  # a permutation (1 2) of qubits 0 and 1
    b"\x00\x09",                                             # more qubits than any circuit has
])
def test_impossible_contents_are_badly_encoded_data(tmp_path, data):
    with pytest.raises(ValueError, match="^Failed to read postcard data: The original data was not well encoded$"):
        load_bytes(tmp_path, data)


def test_a_file_cannot_claim_far_more_memory_than_it_holds(tmp_path):
    # Three bytes per class holding an empty circuit on no qubits: far denser than any file eqvora writes,
    # whose classes hold more, longer circuits. Refused once it would take 16 times its size (beyond 1 MiB).
    dense = varint(2**20) + b"\x01\x00\x00" * 2**20 + b"\x00"
    with pytest.raises(ValueError, match="^Failed to read postcard data: The data would take far more memory than "
                                         "its size$"):
        load_bytes(tmp_path, dense)


def test_a_large_generated_collection_loads(tmp_path):
    eccs = RawECCs.generate(Evaluator(3), [g("h"), g("cx"), g("t")], 6).simplify()
    path = tmp_path / "large.eccs"
    eccs.dump_postcard(str(path))
    assert path.stat().st_size > 2**20  # past the allowance: the 16 bytes per byte apply
    assert ECCs.from_postcard(str(path)) == eccs


def test_unknown_gate_text_is_an_internal_failure(tmp_path):
    with internal_failure("Failed to deserialize Gate16 from nogate"):
        load_bytes(tmp_path, [0x01, 0x01, 0x01, 0x06, *b"nogate", 0x00, 0xFF, 0x80, 0x80, 0x80, 0x08, 0x01])


def test_unopenable_and_uncreatable_paths(tmp_path, eccs):
    with pytest.raises(TypeError):
        ECCs.from_postcard(42)
    with pytest.raises(OSError, match="^Failed to open file: "):
        ECCs.from_postcard(str(tmp_path / "missing.bin"))
    with pytest.raises(OSError, match="^Failed to create file: "):
        eccs.dump_postcard(str(tmp_path / "no" / "such" / "dir.bin"))
    with pytest.raises(OSError, match="^Failed to create file: "):
        eccs.dump_quartz(str(tmp_path / "no" / "such" / "dir.json"))


def check_quartz_document(doc, eccs):
    """The rules the optimizer's reader relies on."""
    assert doc[0] == [[0], [0]]
    keys = list(doc[1])
    assert keys == sorted(keys, key=lambda k: k.encode())
    classes = eccs.to_list()
    for key, variant in doc[1].items():
        i, j = map(int, key.split("_"))
        assert len(variant) == len(classes[i].circuits()) >= 2
        used = [q for _, instrs in variant for instr in instrs for q in instr[1]]
        expected_q = 1 + max((int(q[1:]) for q in used), default=0)
        for (q, m), instrs in variant:
            assert q == expected_q and m == len(instrs)
            for name, outputs, inputs in instrs:
                assert outputs == inputs and g(name) is not None and str(g(name)) == name


def test_quartz_export_follows_the_readers_rules(tmp_path, eccs):
    path = tmp_path / "eccs.json"
    eccs.dump_quartz(str(path))
    text = path.read_text(encoding="utf-8")
    assert " " not in text and not text.endswith("\n")
    doc = json.loads(text)
    check_quartz_document(doc, eccs)
    assert len(doc[1]) >= len(eccs.filter_single())


def test_quartz_small_cases(tmp_path):
    path = tmp_path / "x.json"
    RawECCs(Evaluator(2)).simplify().dump_quartz(str(path))
    assert path.read_text() == "[[[0],[0]],{}]"
    eccs = RawECCs.generate(Evaluator(1), [g("h")], 2).simplify()
    eccs.dump_quartz(str(path))
    doc = json.loads(path.read_text())
    check_quartz_document(doc, eccs)
    # The empty circuit's class is the first class; h h joins it.
    assert path.read_text().startswith('[[[0],[0]],{"0_0":[[[1,0],[]],[[1,2],[["h",["Q0"],["Q0"]],["h",["Q0"],["Q0"]]]]]')


def test_quartz_one_qubit_count_per_variant(tmp_path):
    eccs = RawECCs.search(Evaluator(2), [g("cx")(0, 1)], 2).simplify()
    path = tmp_path / "cx.json"
    eccs.dump_quartz(str(path))
    text = path.read_text()
    # The empty circuit shares its class with cx(0, 1) cx(0, 1): both carry the variant's q = 2.
    assert '[[2,0],[]]' in text and '[[2,2],[["cx",["Q0","Q1"],["Q0","Q1"]],["cx",["Q0","Q1"],["Q0","Q1"]]]]' in text


def test_adjoint_names_are_written_raw(tmp_path):
    u = Gate("nonhermitian_q", [], np.array([[0, 1j], [1, 0]], dtype=np.complex128))
    eccs = RawECCs.generate(Evaluator(1), [u], 2).simplify()
    path = tmp_path / "adj.json"
    eccs.dump_quartz(str(path))
    text = path.read_text(encoding="utf-8")
    assert "nonhermitian_q\u2020" in text and "\\u" not in text
    json.loads(text)
