#pragma once
/// The six rich comparisons of a class ordered by its native `operator<=>`; another operand type gives
/// NotImplemented.

#include <pybind11/pybind11.h>

namespace eqvora::py_binding {

template <class T, class Cls>
void def_rich_comparisons(Cls& cls) {
    namespace py = pybind11;
    cls.def("__eq__", [](const T& a, const T& b) { return a == b; }, py::is_operator());
    cls.def("__ne__", [](const T& a, const T& b) { return a != b; }, py::is_operator());
    cls.def("__lt__", [](const T& a, const T& b) { return a < b; }, py::is_operator());
    cls.def("__le__", [](const T& a, const T& b) { return a <= b; }, py::is_operator());
    cls.def("__gt__", [](const T& a, const T& b) { return a > b; }, py::is_operator());
    cls.def("__ge__", [](const T& a, const T& b) { return a >= b; }, py::is_operator());
}

}  // namespace eqvora::py_binding
