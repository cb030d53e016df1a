// Python classes Argument, Instruction and Instr.

#include "circ/instr.h"
#include "circ/instruction.h"
#include "python/binding_tools.h"
#include "python/class_bindings.h"

namespace eqvora::py_binding {

namespace {

/// An element of Instruction(..., qargs, cargs): an Argument or a (text, non-negative integer) pair.
Argument argument_from(py::handle item) {
    // An object that is already an Argument is accepted as it stands, before any pair parsing.
    if (py::isinstance<Argument>(item)) return item.cast<Argument>();
    // Only a tuple or a list is read as a pair. Other sequences fall through to the TypeError
    // below.
    if (py::isinstance<py::tuple>(item) || py::isinstance<py::list>(item)) {
        py::sequence pair = py::reinterpret_borrow<py::sequence>(item);
        if (pair.size() == 2 && py::isinstance<py::str>(pair[0])) {
            // The second element goes through the U32 conversion, and only its .value is stored.
            return Argument{pair[0].cast<std::string>(), pair[1].cast<U32>().value};
        }
    }
    // This is reached for a wrong type, a pair of the wrong length, or a first element that is not
    // a str.
    throw py::type_error("each argument must be an Argument or a (str, int) pair");
}

std::vector<Argument> arguments_from(py::handle seq) {
    // A str is rejected so that "q0" is not taken as a sequence of one-character items.
    if (py::isinstance<py::str>(seq) || !PySequence_Check(seq.ptr())) {
        throw py::type_error("arguments must be a sequence of Argument objects or (str, int) pairs");
    }
    std::vector<Argument> out;
    // Order is kept, and the first bad element aborts the whole list with its error.
    for (py::handle item : py::reinterpret_borrow<py::sequence>(seq)) out.push_back(argument_from(item));
    return out;
}

}  // namespace

void bind_argument(py::module_& m) {
    py::class_<Argument> cls(m, "Argument",
                             "Argument(regid, index)\n--\n\nA named register argument (e.g., `q[0]`, `c[2]`) used by "
                             "high-level instructions.");
    cls.def(py::init([](std::string regid, U32 index) { return Argument{std::move(regid), index.value}; }),
            py::arg("regid"), py::arg("index"),
            "__init__(self, /, regid, index)\n--\n\nCreates a register argument like `(\"q\", 0)`.");
    cls.def_readwrite("regid", &Argument::regid);
    // The setter converts through U32, the same way the constructor does, so an assigned index
    // meets the same conversion as a constructed one.
    cls.def_property(
        "index", [](const Argument& a) { return a.index; }, [](Argument& a, U32 v) { a.index = v.value; });
    cls.def("__str__", &Argument::display);
    cls.def("__repr__", &Argument::debug);
    cls.def("__hash__", [](const Argument& a) { return python_hash(a.hash_value()); });
    // With is_operator, pybind11 returns NotImplemented when the other operand is not an Argument,
    // so Python falls back to its default comparison.
    cls.def("__eq__", [](const Argument& a, const Argument& b) { return a == b; }, py::is_operator());
    cls.def("__ne__", [](const Argument& a, const Argument& b) { return a != b; }, py::is_operator());
    export_class(m, "Argument");
}

void bind_instruction(py::module_& m) {
    py::class_<Instruction> cls(m, "Instruction",
                                "Instruction(gate, qargs, cargs=...)\n--\n\nA high-level instruction with gate + "
                                "explicit quantum/classical register arguments.");
    cls.def(py::init([](Gate16 gate, py::object qargs, py::object cargs) {
                return Instruction{gate, arguments_from(qargs),
                                   cargs.is_none() ? std::vector<Argument>{} : arguments_from(cargs)};
            }),
            py::arg("gate"), py::arg("qargs"), py::arg("cargs") = py::none(),
            "__init__(self, /, gate, qargs, cargs=...)\n--\n\nCreates a high-level instruction with explicit "
            "quantum/classical arguments.");
    cls.def_readwrite("gate", &Instruction::gate);
    cls.def_readwrite("qargs", &Instruction::qargs);
    cls.def_readwrite("cargs", &Instruction::cargs);
    cls.def("__str__", &Instruction::display);
    cls.def("__repr__", &Instruction::debug);
    cls.def("__hash__", [](const Instruction& i) { return python_hash(i.hash_value()); });
    cls.def("__eq__", [](const Instruction& a, const Instruction& b) { return a == b; }, py::is_operator());
    cls.def("__ne__", [](const Instruction& a, const Instruction& b) { return a != b; }, py::is_operator());
    export_class(m, "Instruction");
}

void bind_instr(py::module_& m) {
    py::class_<Instr> cls(m, "Instr",
                          "Instr(gate, qargs)\n--\n\nA compact, index-only quantum instruction used internally by "
                          "the search/prover.");
    // The qubit list is read as U8 values and widened before Instr::make, which decides whether
    // the gate and arguments fit together.
    cls.def(py::init([](Gate16 gate, const std::vector<U8>& qargs) { return Instr::make(gate, widen(qargs)); }),
            py::arg("gate"), py::arg("qargs"),
            "__init__(self, /, gate, qargs)\n--\n\nCreates a compact instruction from a gate and integer qubit "
            "arguments.");
    cls.def_property_readonly("gate", [](Instr i) { return i.gate; }, "Underlying gate.");
    cls.def_property_readonly(
        "qargs",
        [](Instr i) {
            // Both slots are packed, but only nqubits() bytes are returned. A one-qubit
            // instruction on qubit 2 gives b'\x02'.
            const char bytes[2] = {static_cast<char>(i.q0), static_cast<char>(i.q1)};
            return py::bytes(bytes, i.nqubits());
        },
        "Qubit arguments as dense integer indices.");
    def_method(
        cls, "apply_permutation",
        [](Instr i, const std::vector<U32>& perm) { return i.apply_permutation(permutation_from(perm)); },
        "apply_permutation($self, perm)\n--\n\nApplies a qubit permutation.", py::arg("perm"));
    def_method(
        cls, "permut", [](Instr i, const std::vector<U32>& perm) { return i.apply_permutation(permutation_from(perm)); },
        "permut($self, perm)\n--\n\nAlias of `apply_permutation`.", py::arg("perm"));
    def_method(
        cls, "arg_mask", [](Instr i) { return i.arg_mask(); },
        "arg_mask($self)\n--\n\nBitmask of qubits touched by this instruction.");
    def_method(
        cls, "pass_mask", [](Instr i, U8 mask) { return i.pass_mask(mask.value); },
        "pass_mask($self, mask)\n--\n\nUpdates a frontier mask for left-to-right scheduling checks.", py::arg("mask"));
    def_method(
        cls, "largest_qubit", [](Instr i) { return i.largest_qubit(); },
        "largest_qubit($self)\n--\n\nLargest qubit index touched by this instruction.");
    def_method(
        cls, "disjoint", [](Instr i, Instr other) { return i.disjoint(other); },
        "disjoint($self, other)\n--\n\nReturns `true` when this and `other` touch disjoint qubits.", py::arg("other"));
    def_method(
        cls, "adjoint", [](Instr i) { return i.adjoint(); }, "adjoint($self)\n--\n\nReturns the adjoint instruction.");
    def_method(
        cls, "position_of_qubit", [](Instr i, U8 q) { return i.position_of_qubit(q.value); },
        "position_of_qubit($self, qubit)\n--\n\nReturns position of `qubit` in argument list, if present.",
        py::arg("qubit"));
    cls.def("__str__", &Instr::display);
    cls.def("__repr__", &Instr::display);
    cls.def("__hash__", [](Instr i) { return python_hash(i.hash_value()); });
    export_class(m, "Instr");
}

}  // namespace eqvora::py_binding
