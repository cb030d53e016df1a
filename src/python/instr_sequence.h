#pragma once
/// Iteration and membership over the instructions of a circuit-like class. Its indexing is cyclic, so
/// without `__iter__` Python's fallback iteration (which stops only at IndexError) would never end.

#include <pybind11/pybind11.h>

#include <algorithm>
#include <span>
#include <vector>

#include "circ/instr.h"

namespace eqvora::py_binding {

/// `__iter__` yields the `len()` instructions in order; `x in value` compares instructions by content
/// and is false for anything that is not an `Instr`. `instrs_of(value)` gives the instructions.
template <class T, class Cls, class InstrsOf>
void def_instruction_sequence(Cls& cls, InstrsOf instrs_of) {
    namespace py = pybind11;
    cls.def("__iter__", [instrs_of](const T& value) {
        const std::span<const Instr> instrs = instrs_of(value);
        return py::iter(py::cast(std::vector<Instr>(instrs.begin(), instrs.end())));
    });
    cls.def("__contains__", [instrs_of](const T& value, py::handle item) {
        if (!py::isinstance<Instr>(item)) return false;
        const std::span<const Instr> instrs = instrs_of(value);
        return std::ranges::find(instrs, item.cast<Instr>()) != instrs.end();
    });
}

}  // namespace eqvora::py_binding
