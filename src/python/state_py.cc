// Python class StateVec.

#include <pybind11/complex.h>

#include "circ/instr.h"
#include "python/binding_tools.h"
#include "python/class_bindings.h"
#include "state/kernels.h"
#include "state/state_vec.h"
#include "util/rng.h"

namespace eqvora::py_binding {

namespace {

// Kept as a named constant because the text is much longer than the other docstrings, which are
// written inline.
constexpr const char* NORMALIZE_DOC =
    "normalize($self)\n--\n\n"
    "Normalizes the state vector in place.\n"
    "\n"
    "Normalization ensures two conditions:\n"
    "1. Amplitude Normalization: The sum of the squares of the absolute values of\n"
    "   the complex amplitudes is 1 (i.e., `sum(|psi_i|^2) = 1`).\n"
    "2. Phase Normalization: The first non-zero element of the state vector\n"
    "   is made real and positive.\n"
    "\n"
    "If the vector is effectively all zeros initially (all amplitudes are very close to zero),\n"
    "it is normalized to the |0...0> state (i.e., the first element becomes 1.0 + 0.0i,\n"
    "and all other elements become 0.0 + 0.0i).\n"
    "If the vector has zero length, this function does nothing.";

}  // namespace

void bind_state_vec(py::module_& m) {
    py::class_<StateVec> cls(
        m, "StateVec",
        "StateVec(re, im)\n--\n\nComplex state vector used for randomized circuit evaluation.");
    cls.def(
        py::init([](py::object re, py::object im) {
            // Each Python argument is converted to a float sequence on its own, labelled with its
            // parameter name. from_parts then combines the real and imaginary parts into one
            // vector.
            return StateVec::from_parts(float_sequence(re, "re"), float_sequence(im, "im"));
        }),
        py::arg("re"), py::arg("im"),
        "__init__(self, /, re, im)\n--\n\nCreates a state vector from real/imaginary coefficient arrays.");
    def_method(
        cls, "hash_value", [](const StateVec& s) { return s.hash_value(); },
        "hash_value($self)\n--\n\nHashes the current normalized state.");
    def_static_method(
        cls, "random",
        [](U32 num_qubits) {
            // Each call seeds a new generator from the operating system, so two calls give
            // unrelated states and no seed can reproduce them.
            Rng rng = Rng::from_os();
            return StateVec::random(num_qubits, rng);
        },
        "random(num_qubits)\n--\n\nCreates a random normalized state.", py::arg("num_qubits"));
    def_static_method(
        cls, "random_symmetric",
        [](U32 num_qubits) {
            Rng rng = Rng::from_os();
            return StateVec::random_symmetric(num_qubits, rng);
        },
        "random_symmetric(num_qubits)\n--\n\nCreates a random state tailored for symmetry-aware evaluator "
        "use.",
        py::arg("num_qubits"));
    def_method(
        cls, "nqubits", [](const StateVec& s) { return s.nqubits(); },
        "nqubits($self)\n--\n\nReturns qubit count.");
    // The length is 2^nqubits, so a vector over 3 qubits has 8 amplitudes.
    def_method(
        cls, "len", [](const StateVec& s) { return s.len(); },
        "len($self)\n--\n\nReturns vector length (`2^nqubits`).");
    def_method(cls, "normalize", [](StateVec& s) { s.normalize(); }, NORMALIZE_DOC);
    // Unlike normalize, this method only fixes the global phase and leaves the norm as it is.
    def_method(
        cls, "normalize_arg", [](StateVec& s) { s.normalize_arg(); },
        "normalize_arg($self)\n--\n\nCanonicalizes global phase for stable equality/hash comparison.");
    def_method(
        cls, "clone", [](const StateVec& s) { return s.clone(); },
        "clone($self)\n--\n\nReturns a deep copy.");
    def_method(
        cls, "check", [](const StateVec& s) { return s.check(); },
        "check($self)\n--\n\nChecks unit-norm invariant.");
    def_method(
        cls, "__getitem__", [](const StateVec& s, USize index) { return s.amplitude(index); },
        "__getitem__($self, index)\n--\n\nReturns one amplitude as Python `complex`.", py::arg("index"));
    def_method(
        cls, "__setitem__",
        [](StateVec& s, USize index, std::complex<double> value) { s.set_amplitude(index, value); },
        "__setitem__($self, index, value)\n--\n\nSets one amplitude from Python `complex`.", py::arg("index"),
        py::arg("value"));
    cls.def("__delitem__", [](StateVec&, py::object) {
        // Sets the Python exception first, then throws error_already_set, so pybind11 raises that
        // NotImplementedError as it stands instead of translating a C++ exception.
        PyErr_SetString(PyExc_NotImplementedError, "can't delete item");
        throw py::error_already_set();
    });
    cls.def("__str__", &StateVec::display);
    cls.def("__repr__", [](const StateVec& s) { return debug_form("StateVec", {{"nqubits", s.nqubits()}}); });
    // With py::is_operator, pybind11 returns NotImplemented when the other operand is not a
    // StateVec, so Python can fall back to its default comparison.
    cls.def(
        "__eq__", [](const StateVec& a, const StateVec& b) { return quantized_equal(a, b); },
        py::is_operator());
    // Defined as the negation of the same quantized comparison, so `==` and `!=` always agree.
    cls.def(
        "__ne__", [](const StateVec& a, const StateVec& b) { return !quantized_equal(a, b); },
        py::is_operator());
    def_method(
        cls, "__imul__",
        [](py::object self, Instr instr) {
            // Mutates the vector in place through a reference into the Python object.
            apply(self.cast<StateVec&>(), instr);
            // Returning the same Python object, rather than a StateVec by value, keeps `s *=
            // instr` bound to the same object; a by-value return would make pybind11 wrap a copy.
            return self;
        },
        "__imul__($self, other)\n--\n\nIn-place application of one instruction.", py::is_operator(),
        py::arg("other"));
    export_class(m, "StateVec");
}

}  // namespace eqvora::py_binding
