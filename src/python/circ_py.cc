// Python class Circ.

#include <optional>
#include <vector>

#include "identity/circ.h"
#include "identity/identity_circ.h"
#include "identity/same_unitary.h"
#include "python/binding_tools.h"
#include "python/class_bindings.h"
#include "python/comparisons.h"
#include "python/instr_sequence.h"
#include "util/rng.h"

namespace eqvora::py_binding {

// Registers class Circ on `m`. Each lambda below forwards to the native Circ method of the same
// name, except where a comment says otherwise, and converts the results that pybind11 cannot
// convert directly.
void bind_circ(py::module_& m) {
    py::class_<Circ> cls(
        m, "Circ", "Circ(instrs, perm=None)\n--\n\nCircuit with an explicit trailing qubit permutation.");
    // Both arguments are copied. `instrs` becomes an InstrVec through a span over the converted
    // list, and a Python list of integers for `perm` goes through `permutation_from`.
    cls.def(py::init([](const std::vector<Instr>& instrs, const std::optional<std::vector<U32>>& perm) {
                InstrVec list{std::span<const Instr>(instrs)};
                // When `perm` is None, the one-argument Circ constructor runs; no empty
                // permutation is passed in its place.
                return perm ? Circ(std::move(list), permutation_from(*perm)) : Circ(std::move(list));
            }),
            py::arg("instrs"), py::arg("perm") = py::none(),
            "__init__(self, /, instrs, perm=None)\n--\n\nCreates a circuit from instructions and an optional "
            "permutation.");
    def_method(
        cls, "nqubits", [](const Circ& c) { return c.nqubits(); },
        "nqubits($self)\n--\n\nNumber of qubits tracked by the permutation.");
    def_method(
        cls, "representative", [](const Circ& c) { return c.representative(); },
        "representative($self)\n--\n\nReturns canonical circuit representative.");
    def_method(
        cls, "representative_with_perm",
        [](const Circ& c) {
            // The native method returns a pair. The applied permutation is turned into a Python
            // tuple, so the caller gets `(Circ, tuple)`.
            auto [representative, applied] = c.representative_with_perm();
            return py::make_tuple(std::move(representative), permutation_to_tuple(applied));
        },
        "representative_with_perm($self)\n--\n\nReturns `(representative, applied_perm)` used in "
        "canonicalization.");
    def_method(
        cls, "permut",
        [](const Circ& c, const std::vector<U32>& perm) { return c.permut(permutation_from(perm)); },
        "permut($self, perm)\n--\n\nApplies a qubit permutation to this circuit.", py::arg("perm"));
    def_method(
        cls, "remove_swaps", [](const Circ& c) { return c.remove_swaps(); },
        "remove_swaps($self)\n--\n\nRemoves explicit swap gates into the stored trailing permutation.");
    def_method(
        cls, "inverse", [](const Circ& c) { return c.inverse(); },
        "inverse($self)\n--\n\nReturns inverse circuit.");
    def_method(
        cls, "rotate", [](const Circ& c, I64 n) { return c.rotate(n.value); },
        "rotate($self, n)\n--\n\nCircularly rotates instruction order by `n`.", py::arg("n"));
    def_method(
        cls, "len", [](const Circ& c) { return c.len(); }, "len($self)\n--\n\nNumber of instructions.");
    def_method(
        cls, "is_empty", [](const Circ& c) { return c.is_empty(); },
        "is_empty($self)\n--\n\nReturns whether the circuit is empty.");
    def_method(
        cls, "instrs_with_swaps",
        [](const Circ& c) {
            // The InstrVec is copied into a std::vector so that pybind11 hands Python a plain
            // list. These are the instructions plus swaps, unlike the stored ones given to
            // def_instruction_sequence below.
            const InstrVec instrs = c.instrs_with_swaps();
            return std::vector<Instr>(instrs.begin(), instrs.end());
        },
        "instrs_with_swaps($self)\n--\n\nReturns instructions plus swaps needed for stored permutation.");
    def_method(
        cls, "rotate_representative", [](const Circ& c) { return rotate_representative(c); },
        "rotate_representative($self)\n--\n\nReturns canonical identity representative across "
        "rotations/permutations.");
    // The package's one test of "same unitary" (readers of classes, identities typed by users).
    def_method(
        cls, "_same_unitary",
        [](const Circ& a, const Circ& b) {
            // Each call seeds a new generator from the operating system, so repeated calls on the
            // same pair test different random states.
            Rng rng = Rng::from_os();
            return same_unitary(a, b, rng);
        },
        "_same_unitary($self, other)\n--\n\nWhether `other` implements this circuit's unitary up to global "
        "phase, trailing permutations included, on two random states.",
        py::arg("other"));
    // With `py::is_operator`, pybind11 answers NotImplemented when the other operand is not a
    // Circ, so Python can try the reflected operation.
    cls.def("__add__", [](const Circ& a, const Circ& b) { return a + b; }, py::is_operator());
    cls.def("__len__", [](const Circ& c) { return c.len(); });
    // The raw integer goes straight to `ring_at`. Any handling of negative or large indices is
    // that method's.
    cls.def("__getitem__", [](const Circ& c, I64 idx) { return c.ring_at(idx.value); });
    // Sequence behaviour is built on `instrs()`, the stored instructions without the swaps that
    // `instrs_with_swaps` adds.
    def_instruction_sequence<Circ>(cls, [](const Circ& c) { return c.instrs(); });
    cls.def("__str__", &Circ::display);
    cls.def("__repr__", &Circ::debug);
    // Defining `__hash__` next to the comparisons keeps Circ objects hashable, so they can be set
    // members and dict keys.
    cls.def("__hash__", [](const Circ& c) { return python_hash(c.hash_value()); });
    def_rich_comparisons<Circ>(cls);
    export_class(m, "Circ");
}

}  // namespace eqvora::py_binding
