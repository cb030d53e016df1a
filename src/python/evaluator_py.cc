// Python class Evaluator.

#include "python/binding.h"
#include "python/bindings.h"
#include "search/evaluator.h"

namespace eqvora::py_binding {

void bind_evaluator(py::module_& m) {
    py::class_<Evaluator> cls(
        m, "Evaluator",
        "Evaluator(nqubits)\n--\n\nRandomized evaluator used to hash circuits and recover "
        "permutation metadata.");
    cls.def(py::init([](U32 nqubits) { return Evaluator::from_os(nqubits); }), py::arg("nqubits"),
            "__init__(self, /, nqubits)\n--\n\nCreates a random evaluator for `nqubits`.");
    def_method(
        cls, "nqubits", [](const Evaluator& e) { return e.nqubits(); },
        "nqubits($self)\n--\n\nReturns evaluator qubit count.");
    def_method(
        cls, "evaluate",
        [](const Evaluator& e, const std::vector<Instr>& instrs) {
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
    export_class(m, "Evaluator");
}

}  // namespace eqvora::py_binding
