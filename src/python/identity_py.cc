// Python class IdentityCirc, with its Python-serialized form (pythonize / from_python).

#include <optional>
#include <string>
#include <vector>

#include "circ/gate/gates.h"
#include "identity/identity_circ.h"
#include "python/binding_tools.h"
#include "python/class_bindings.h"
#include "python/comparisons.h"
#include "python/instr_sequence.h"
#include "search/certification.h"
#include "util/str_cat.h"

namespace eqvora::py_binding {

namespace {

/// `mapping[key]`, with a missing key reported as KeyError naming the record and the field.
py::object field(py::handle mapping, const char* record, const char* key) {
    // PyObject_GetItem returns a new reference or null with an exception set. The reference is
    // stolen at the return, so it is released exactly once.
    PyObject* value = PyObject_GetItem(mapping.ptr(), py::str(key).ptr());
    if (value == nullptr) {
        // Only KeyError is rewritten. Any other lookup error, such as one from a mapping that
        // rejects str keys, propagates unchanged.
        if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw py::error_already_set();
        PyErr_Clear();
        // The KeyError is cleared first, so that the raised message names the record, e.g.
        // `Permutation: missing field "raw"`.
        throw py::key_error(std::string(record) + ": missing field \"" + key + "\"");
    }
    return py::reinterpret_steal<py::object>(value);
}

void require_mapping(py::handle obj, const char* record) {
    // Kept for the life of the process, like the types themselves.
    static const py::handle MAPPING =
        py::object(py::module_::import("collections.abc").attr("Mapping")).release();
    // The check uses collections.abc.Mapping, so a dict or any registered mapping passes, while a
    // list of pairs raises TypeError.
    if (!py::isinstance(obj, MAPPING)) throw py::type_error(std::string(record) + ": expected a mapping");
}

/// A sequence other than a str, with exactly `expected` elements when `expected` is given.
py::sequence sequence_of(py::handle obj, const char* record, std::optional<std::size_t> expected) {
    // A str is rejected explicitly because it satisfies the sequence protocol; otherwise "ab"
    // would pass as a two-element sequence.
    if (py::isinstance<py::str>(obj) || !PySequence_Check(obj.ptr())) {
        throw py::type_error(std::string(record) + ": expected a sequence");
    }
    py::sequence seq = py::reinterpret_borrow<py::sequence>(obj);
    // With expected set to nullopt, any length is accepted, including zero.
    if (expected && seq.size() != *expected) {
        throw py::value_error(std::string(record) + ": expected " + std::to_string(*expected) +
                              " elements, got " + std::to_string(seq.size()));
    }
    return seq;
}

/// An int in 0..max.
std::uint64_t unsigned_of(py::handle obj, const char* what, std::uint64_t max) {
    if (!PyLong_Check(obj.ptr())) throw py::type_error(std::string(what) + ": expected an int");
    int overflow = 0;
    // When the int does not fit a long long, overflow becomes nonzero instead of raising. So 2**70
    // is reported below as out of range, like a negative value.
    const long long value = PyLong_AsLongLongAndOverflow(obj.ptr(), &overflow);
    if (value == -1 && PyErr_Occurred()) throw py::error_already_set();
    // Example: with max 0xFF, the value 256 raises ValueError "QArgs16: 256 is out of range
    // 0..255".
    if (overflow != 0 || value < 0 || static_cast<unsigned long long>(value) > max) {
        throw py::value_error(std::string(what) + ": " + py::str(obj).cast<std::string>() +
                              " is out of range 0.." + std::to_string(max));
    }
    return static_cast<std::uint64_t>(value);
}

Instr instr_from_python(py::handle obj) {
    // The expected shape is (gate_text, (q0, q1)), each level a two-element sequence other than a
    // str.
    py::sequence pair = sequence_of(obj, "Instr32", 2);
    if (!py::isinstance<py::str>(pair[0])) throw py::type_error("Instr32: expected the gate as a str");
    // Parsing of the gate text is left to gate_from_serialized, and its errors propagate as they
    // are.
    const Gate16 gate = gate_from_serialized(pair[0].cast<std::string>());
    py::sequence qargs = sequence_of(pair[1], "QArgs16", 2);
    const auto q0 = static_cast<std::uint8_t>(unsigned_of(qargs[0], "QArgs16", 0xFF));
    const auto q1 = static_cast<std::uint8_t>(unsigned_of(qargs[1], "QArgs16", 0xFF));
    // Nothing else is checked here, but no instruction holds a repeated qubit.
    if (q1 != NO_QUBIT && q0 == q1) {
        throw py::value_error(str_cat("QArgs16: ", UNIQUE_QUBITS_MESSAGE, ", not (", std::to_string(q0), ", ",
                                      std::to_string(q1), ")"));
    }
    return Instr{gate, q0, q1};
}

/// The packed value must be a permutation: length at most 8, distinct entries, nothing beyond the length.
/// (Qubits beyond the length are accepted: the structure is not checked against its instructions.)
Permutation permutation_from_python(py::handle obj) {
    require_mapping(obj, "Permutation");
    const auto raw =
        static_cast<std::uint32_t>(unsigned_of(field(obj, "Permutation", "raw"), "Permutation", 0xFFFFFFFF));
    // The value only has to fit 32 bits to get here; from_packed alone decides whether it encodes
    // a permutation.
    const std::optional<Permutation> packed = Permutation::from_packed(raw);
    if (!packed) throw py::value_error("Permutation: raw value " + std::to_string(raw) + " is not a packed permutation");
    return *packed;
}

IdentityCirc identity_from_python(py::handle obj) {
    // The expected input is {"instrs": [...], "perm": {"raw": int}}, the same shape that
    // identity_to_python writes.
    require_mapping(obj, "IdentityCirc");
    py::sequence items =
        sequence_of(field(obj, "IdentityCirc", "instrs"), "IdentityCirc instrs", std::nullopt);
    InstrVec instrs;
    // Instructions are parsed in order. The first bad one aborts the whole parse with its own
    // error, so no partial circuit is built.
    for (py::handle item : items) instrs.push_back(instr_from_python(item));
    const Permutation perm = permutation_from_python(field(obj, "IdentityCirc", "perm"));
    // No semantic check runs here, unlike the Python constructor below; callers can run check() or
    // certify() on the result.
    return IdentityCirc::unchecked(Circ::unchecked(std::move(instrs), perm));
}

py::dict identity_to_python(const IdentityCirc& identity) {
    py::list instrs;
    for (Instr instr : identity.inner().instrs()) {
        // Each instruction becomes (gate text, (q0, q1)), with both slots always written,
        // including an unused second one.
        instrs.append(py::make_tuple(gate_display(instr.gate), py::make_tuple(instr.q0, instr.q1)));
    }
    py::dict perm;
    perm["raw"] = identity.inner().perm().raw();
    py::dict out;
    out["instrs"] = instrs;
    out["perm"] = perm;
    return out;
}

// The neighbour positions are copied into a vector, which pybind11 returns to Python as a list.
std::vector<std::uint32_t> positions(WireNeighbours neighbours) {
    return {neighbours.begin(), neighbours.end()};
}

}  // namespace

void bind_identity_circ(py::module_& m) {
    py::class_<IdentityCirc> cls(
        m, "IdentityCirc",
        "IdentityCirc(circuit)\n--\n\nCanonical identity circuit (a circuit proven equivalent to identity).");
    cls.def(py::init([](const Circ& circuit) { return IdentityCirc(circuit); }), py::arg("circuit"),
            "__init__(self, /, circuit)\n--\n\nCreates an identity circuit and checks it is semantically "
            "valid.");
    def_static_method(
        cls, "from_python", [](py::object obj) { return identity_from_python(obj); },
        "from_python(obj)\n--\n\nParses a Python-serialized identity object.", py::arg("obj"));
    def_method(
        cls, "nqubits", [](const IdentityCirc& c) { return c.nqubits(); },
        "nqubits($self)\n--\n\nReturns number of qubits.");
    def_method(
        cls, "qargs_forward",
        [](const IdentityCirc& c, USize gate_id) { return positions(c.qargs_forward(gate_id)); },
        "qargs_forward($self, gate_id)\n--\n\nFor each argument of gate `gate_id`, returns next gate index "
        "using that qubit.",
        py::arg("gate_id"));
    def_method(
        cls, "qargs_backward",
        [](const IdentityCirc& c, USize gate_id) { return positions(c.qargs_backward(gate_id)); },
        "qargs_backward($self, gate_id)\n--\n\nFor each argument of gate `gate_id`, returns previous gate "
        "index using that qubit.",
        py::arg("gate_id"));
    def_method(
        cls, "check", [](const IdentityCirc& c) { return c.check(); },
        "check($self)\n--\n\nRandomized semantic check that this circuit is identity.");
    def_method(
        cls, "certify", [](const IdentityCirc& c) { return certify_identity(c); },
        "certify($self)\n--\n\nExact check: `True` when the circuit, trailing permutation included, is the "
        "identity up to global phase, `False` when it is not; `ValueError` naming the gate when one has no "
        "exact form.");
    def_method(
        cls, "hash_value", [](const IdentityCirc& c) { return c.hash_value(); },
        "hash_value($self)\n--\n\nStable hash of the canonical identity representation.");
    cls.def_property_readonly("inner", [](const IdentityCirc& c) { return c.inner(); },
                              "Underlying circuit representation.");
    def_method(
        cls, "pythonize", [](const IdentityCirc& c) { return identity_to_python(c); },
        "pythonize($self)\n--\n\nConverts this identity to a Python-serializable form.");
    cls.def("__str__", &IdentityCirc::display);
    cls.def("__repr__", &IdentityCirc::debug);
    // __hash__ is derived from the same hash_value that the hash_value method exposes, so the two
    // agree.
    cls.def("__hash__", [](const IdentityCirc& c) { return python_hash(c.hash_value()); });
    cls.def("__len__", [](const IdentityCirc& c) { return c.len(); });
    // The index goes through ring_at, and the instruction-sequence header describes this indexing
    // as cyclic. That is why __iter__ comes from def_instruction_sequence below rather than from
    // Python's fallback.
    cls.def("__getitem__", [](const IdentityCirc& c, I64 idx) { return c.inner().ring_at(idx.value); });
    def_instruction_sequence<IdentityCirc>(cls, [](const IdentityCirc& c) { return c.inner().instrs(); });
    def_rich_comparisons<IdentityCirc>(cls);
    export_class(m, "IdentityCirc");
}

}  // namespace eqvora::py_binding
