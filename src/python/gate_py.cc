// Python class Gate.

#include <pybind11/numpy.h>

#include <complex>
#include <cstring>

#include "circ/gate/gates.h"
#include "circ/instr.h"
#include "circ/instruction.h"
#include "circ/param/param.h"
#include "python/binding_tools.h"
#include "python/class_bindings.h"
#include "util/failure.h"
#include "util/siphash.h"

namespace eqvora::py_binding {

namespace {

// Accepts any two-dimensional complex128 array, including non-contiguous views such as `a[:,
// ::2]`. Elements are read through the strides and copied into row-major storage.
Matrix matrix_from_array(const py::array& array) {
    // The dtype must be exactly complex128. A float64 array raises TypeError; it is not converted.
    if (!array.dtype().is(py::dtype::of<std::complex<double>>()) || array.ndim() != 2) {
        throw py::type_error("'matrix' must be a two-dimensional NumPy array of dtype complex128");
    }
    const auto rows = array.shape(0), cols = array.shape(1);
    const auto row_stride = array.strides(0), col_stride = array.strides(1);
    // Arrays with a negative stride, such as `a[::-1]`, are refused and not copied.
    EQ_CHECK(row_stride >= 0 && col_stride >= 0, "Matrix array cannot be viewed as a matrix (negative stride)");
    // Keeping each dimension at or below 65535 means the casts to uint32 lose nothing. A 65536×1
    // array fails here.
    EQ_CHECK(rows <= 0xFFFF && cols <= 0xFFFF, "Matrix is too large for a gate");
    Matrix m{static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(cols), {}};
    // Storage is row-major: in a 2×2 matrix, element (1, 0) lands at index 1·2+0 = 2.
    m.data.resize(static_cast<std::size_t>(rows * cols));
    const auto* base = static_cast<const char*>(array.data());
    for (py::ssize_t r = 0; r < rows; ++r) {
        for (py::ssize_t c = 0; c < cols; ++c) {
            std::complex<double> v;
            // `memcpy` reads each element without assuming that a strided address is aligned for
            // `std::complex<double>`.
            std::memcpy(&v, base + r * row_stride + c * col_stride, sizeof v);
            m.data[static_cast<std::size_t>(r * cols + c)] = v;
        }
    }
    return m;
}

// Returns a new C-ordered array that owns a copy of the values. Changing it leaves the gate's
// matrix unchanged.
py::array_t<std::complex<double>> matrix_to_array(const Matrix& m) {
    py::array_t<std::complex<double>> out({static_cast<py::ssize_t>(m.rows), static_cast<py::ssize_t>(m.cols)});
    auto view = out.mutable_unchecked<2>();
    for (std::uint32_t r = 0; r < m.rows; ++r) {
        for (std::uint32_t c = 0; c < m.cols; ++c) view(r, c) = m(r, c);
    }
    return out;
}

/// Binds the gate to all-integer or all-Argument positional arguments.
py::object call_gate(Gate16 g, const py::args& args) {
    // Both flags start true, so a call with no arguments leaves both set.
    bool all_int = true, all_arg = true;
    for (py::handle a : args) {
        all_int = all_int && PyLong_Check(a.ptr());
        all_arg = all_arg && py::isinstance<Argument>(a);
    }
    // A mix such as `g(0, arg)` raises TypeError.
    if (args.size() > 0 && !all_int && !all_arg) {
        throw py::type_error("gate arguments must be all integers (qubits) or all Argument objects");
    }
    // With no arguments, `all_int` stays true, so this branch is skipped. An empty call falls
    // through to the qubit path.
    if (args.size() > 0 && all_arg && !all_int) {
        std::vector<Argument> list;
        for (py::handle a : args) list.push_back(a.cast<Argument>());
        return py::cast(Instruction::bind(g, std::move(list)));
    }
    std::vector<std::uint32_t> qubits;
    // Each integer goes through the U8 caster before it is widened to uint32.
    for (py::handle a : args) qubits.push_back(a.cast<U8>().value);
    // The count must equal the gate's qubit count. For example, `g()` succeeds only for a gate of
    // zero qubits, and `g(0, 1)` fails for a one-qubit gate.
    if (qubits.size() != gate_nqargs(g)) EQ_FAIL("Number of arguments not match for gate " + gate_display(g));
    // No kernel applies, and no file holds, an instruction whose qubits repeat: the constructor's checks.
    return py::cast(Instr::make(g, qubits));
}

}  // namespace

void bind_gate(py::module_& m) {
    py::class_<Gate16> cls(m, "Gate",
                           "Gate(name, params, matrix)\n--\n\nParameterized quantum gate definition used by both "
                           "search and Python APIs.");
    // The matrix is converted as an argument before `register_gate` runs. A bad array therefore
    // fails before anything is registered.
    cls.def(py::init([](std::string name, std::vector<std::string> params, const py::array& matrix) {
                return register_gate(std::move(name), std::move(params), matrix_from_array(matrix));
            }),
            py::arg("name"), py::arg("params"), py::arg("matrix"),
            "__init__(self, /, name, params, matrix)\n--\n\nCreates a gate from a name, symbolic parameters and a "
            "unitary matrix.");
    cls.def_property_readonly("name", [](Gate16 g) { return gate_name(g); }, "Gate name.");
    cls.def_property_readonly("params", [](Gate16 g) { return gate_params(g); }, "Symbolic parameter list.");
    // Evaluates each symbolic parameter in order. The first ParamError raises ValueError, and the
    // values evaluated before it are discarded.
    cls.def_property_readonly(
        "params_f",
        [](Gate16 g) {
            std::vector<double> values;
            for (const auto& text : gate_params(g)) {
                auto result = evaluate_param(text);
                if (auto* error = std::get_if<ParamError>(&result)) throw ValueError(error->display());
                values.push_back(std::get<double>(result));
            }
            return values;
        },
        "Numeric parameters evaluated with support for `pi` expressions.");
    cls.def_property_readonly("matrix", [](Gate16 g) { return matrix_to_array(gate_matrix(g)); },
                              "Dense unitary matrix.");
    cls.def_property_readonly("nqargs", [](Gate16 g) { return gate_nqargs(g); },
                              "Number of qubit arguments required by this gate.");
    def_static_method(
        cls, "from_name", [](const std::string& name) { return gate_from_name(name); },
        "from_name(name)\n--\n\nLooks up a built-in gate by display name.", py::arg("name"));
    def_static_method(
        cls, "_builtins",
        [] {
            std::vector<Gate16> gates;
            // The built-in identifiers are 0 through `BUILTIN_GATE_COUNT - 1`.
            for (std::uint16_t id = 0; id < BUILTIN_GATE_COUNT; ++id) gates.push_back(Gate16{id});
            return gates;
        },
        "_builtins()\n--\n\nThe built-in gates, in identifier order.");
    def_static_method(
        cls, "_registered",
        [](U16 first) {
            std::vector<Gate16> gates;
            // The counter is size_t, so the loop cannot wrap at 65535. A `first` at or past
            // `gate_count()` gives an empty list.
            for (std::size_t id = first.value; id < gate_count(); ++id) {
                gates.push_back(Gate16{static_cast<std::uint16_t>(id)});
            }
            return gates;
        },
        "_registered(first)\n--\n\nThe registered gates, built-in and user-defined, from identifier `first` on, in "
        "identifier order.",
        py::arg("first"));
    def_method(
        cls, "adjoint", [](Gate16 g) { return gate_adjoint(g); },
        "adjoint($self)\n--\n\nReturns the adjoint (inverse) gate.");
    // Binds arguments and returns either compact `Instr` (integer qargs)
    // or high-level `Instruction` (register-style args).
    cls.def("__call__", &call_gate);
    cls.def("__str__", [](Gate16 g) { return gate_display(g); });
    cls.def("__repr__",
            [](Gate16 g) { return debug_form("Gate " + gate_display(g), {{"nqargs", gate_nqargs(g)}}); });
    // The hash covers the 16-bit identifier alone, run through SipHash-1-3. Gates with the same id
    // hash alike.
    cls.def("__hash__", [](Gate16 g) {
        SipHasher13 h;
        h.write_u16(g.id);
        return python_hash(h.finish());
    });
    // Gates define only equality and inequality; the ordering operators are not bound.
    cls.def("__eq__", [](Gate16 a, Gate16 b) { return a == b; }, py::is_operator());
    cls.def("__ne__", [](Gate16 a, Gate16 b) { return a != b; }, py::is_operator());
    export_class(m, "Gate");
}

}  // namespace eqvora::py_binding
