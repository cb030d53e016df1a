// Python class Evaluator.

#include <array>
#include <vector>

#include "python/binding_tools.h"
#include "python/class_bindings.h"
#include "search/evaluator.h"
#include "util/failure.h"

namespace eqvora::py_binding {

namespace {

constexpr const char* SEEDED_DOC =
    "seeded(nqubits, seed)\n--\n\n"
    "Creates a reproducible evaluator for `nqubits`: its states are drawn from a generator seeded by the\n"
    "integer `seed` (0 to 2**64 - 1), so one seed gives the same keys, searches, collection files, Quartz\n"
    "JSON and provers in every run, on every machine and at every worker-thread count.\n"
    "\n"
    "The stream: the generator is xoshiro256**, whose four 64-bit state words are the first four outputs of\n"
    "SplitMix64 started at `seed`. Each 32-bit draw is the upper half of one xoshiro256** output; each\n"
    "uniform number in [0, 1) takes two draws (the first as the low half of a 64-bit word), shifted right\n"
    "by 11 bits and scaled by 2**-53. As for `Evaluator(nqubits)`, the n+1 real and n+1 imaginary weights\n"
    "of the symmetric state are drawn first, then the 2**n real and 2**n imaginary parts of the random\n"
    "state. The stream is part of the interface: changing it is a breaking change.";

constexpr const char* GETSTATE_DOC =
    "__getstate__($self)\n--\n\n"
    "The evaluator's two states, exactly, for `pickle`: the tuple (sym real parts, sym imaginary parts,\n"
    "rnd real parts, rnd imaginary parts), each a tuple of floats.";

constexpr const char* SETSTATE_DOC =
    "__setstate__(self, /, state)\n--\n\n"
    "Restores an evaluator from the tuple of `__getstate__`; raises ValueError for anything else.";

using StateTuple = std::array<std::vector<double>, 4>;

// Builds a Python tuple of `len` floats from a raw array. The caller must supply at least `len`
// values. A length of 0 gives an empty tuple.
py::tuple floats(const double* values, std::size_t len) {
    py::tuple out(len);
    for (std::size_t i = 0; i < len; ++i) out[i] = py::float_(values[i]);
    return out;
}

/// The four tuples of floats of a pickled evaluator; anything else is malformed data (ValueError).
StateTuple state_from(const py::object& state) {
    // The refusal throws, so the first failed check ends parsing. Any malformed state gives the
    // same ValueError message.
    const auto refuse = [] {
        throw ValueError("Malformed Evaluator state: expected a tuple of four tuples of floats");
    };
    // The exact check refuses tuple subclasses and named tuples. Exactly four parts are required,
    // matching `__getstate__`.
    if (!PyTuple_CheckExact(state.ptr()) || PyTuple_GET_SIZE(state.ptr()) != 4) refuse();
    StateTuple parts;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // The borrowed references need no reference counting; they stay valid while `state` is
        // alive.
        PyObject* part = PyTuple_GET_ITEM(state.ptr(), k);
        if (!PyTuple_CheckExact(part)) refuse();
        // The part lengths are not compared here. Whatever agreement they need is left to
        // `Evaluator::from_states`.
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(part); ++i) {
            PyObject* item = PyTuple_GET_ITEM(part, i);
            // Only exact floats pass: an int such as `1` or a float subclass is refused. Tuples
            // from `__getstate__`, built with `py::float_`, always pass.
            if (!PyFloat_CheckExact(item)) refuse();
            parts[k].push_back(PyFloat_AS_DOUBLE(item));
        }
    }
    return parts;
}

}  // namespace

void bind_evaluator(py::module_& m) {
    py::class_<Evaluator> cls(
        m, "Evaluator",
        "Evaluator(nqubits)\n--\n\nRandomized evaluator used to hash circuits and recover "
        "permutation metadata.");
    // Draws its states from the operating system, so two evaluators built this way give different
    // keys. The `seeded` method gives reproducible ones.
    cls.def(py::init([](U32 nqubits) { return Evaluator::from_os(nqubits); }), py::arg("nqubits"),
            "__init__(self, /, nqubits)\n--\n\nCreates a random evaluator for `nqubits`.");
    def_static_method(
        cls, "seeded", [](U32 nqubits, U64 seed) { return Evaluator::seeded(nqubits, seed); }, SEEDED_DOC,
        py::arg("nqubits"), py::arg("seed"));
    def_method(
        cls, "nqubits", [](const Evaluator& e) { return e.nqubits(); },
        "nqubits($self)\n--\n\nReturns evaluator qubit count.");
    def_method(
        cls, "evaluate",
        [](const Evaluator& e, const std::vector<Instr>& instrs) {
            // Returns a 4-tuple `(best, front, back, fwd)`. The two permutations are converted to
            // Python tuples.
            FirstPair r = e.first_pair(instrs);
            return py::make_tuple(std::move(r.best), permutation_to_tuple(r.front),
                                  permutation_to_tuple(r.back), std::move(r.fwd));
        },
        "evaluate($self, instrs)\n--\n\nPython wrapper for circuit evaluation.", py::arg("instrs"));
    def_method(
        cls, "initial_key", [](const Evaluator& e) { return e.initial_key(); },
        "initial_key($self)\n--\n\nHash key for the empty circuit under this evaluator.");
    cls.def("__repr__",
            [](const Evaluator& e) { return debug_form("Evaluator", {{"nqubits", e.nqubits()}}); });

    // This one lambda serves both the pickle pair and the documented `__getstate__`, so the two
    // always produce the same tuple.
    const auto get_state = [](const Evaluator& e) {
        const StateVec& sym = e.sym();
        const StateVec& rnd = e.rnd();
        return py::make_tuple(floats(sym.re(), sym.len()), floats(sym.im(), sym.len()),
                              floats(rnd.re(), rnd.len()), floats(rnd.im(), rnd.len()));
    };
    // pybind11's pickle support restores into the uninitialized instance that unpickling creates; the
    // method descriptor then replaces its __getstate__ to carry the text signature.
    cls.def(py::pickle(get_state,
                       [](const py::object& state) {
                           // Parts 0 and 1 are the symmetric state's real and imaginary values;
                           // parts 2 and 3 are the random state's. This matches the order of
                           // `get_state`.
                           const StateTuple parts = state_from(state);
                           return Evaluator::from_states({parts[0], parts[1]}, {parts[2], parts[3]});
                       }),
            SETSTATE_DOC);
    def_method(cls, "__getstate__", get_state, GETSTATE_DOC);
    export_class(m, "Evaluator");
}

}  // namespace eqvora::py_binding
