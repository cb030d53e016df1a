#pragma once
/// Shared tools of the binding layer: integer types with range-checked conversion, method and static
/// method descriptors that carry CPython text signatures, and the digest-to-hash conversion.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "groups/permutation.h"

namespace eqvora {
struct Argument;
struct Instruction;
struct Gate16;
struct Instr;
class StateVec;
struct ECC;
struct ECCs;
class RawECCs;
class Evaluator;
class Circ;
class IdentityCirc;
struct Proof;
struct Certification;
}  // namespace eqvora

namespace eqvora::py_binding {

/// The native value of a Python IdentityProver (defined in prover_py.cc).
struct ProverObject;

namespace py = pybind11;

/// An unsigned integer argument of a fixed native width. A non-int is refused with TypeError and an
/// int outside the range with OverflowError.
template <class T>
struct Unsigned {
    T value = 0;
    operator T() const { return value; }
};
using U8 = Unsigned<std::uint8_t>;
using U16 = Unsigned<std::uint16_t>;
using U32 = Unsigned<std::uint32_t>;
using U64 = Unsigned<std::uint64_t>;
using USize = Unsigned<std::size_t>;

/// A signed 64-bit integer argument; OverflowError outside the range.
struct I64 {
    std::int64_t value = 0;
    operator std::int64_t() const { return value; }
};

std::vector<std::uint32_t> widen(const std::vector<U8>& values);

/// A certification as the plain tuple (certified, refuted, not_certifiable) that the package turns into its
/// named tuple `eqvora.Certification`.
py::tuple certification_tuple(const Certification& certification);

/// The interpreter's hash of a 64-bit digest: its bits as a signed integer (CPython turns -1 into -2).
inline std::int64_t python_hash(std::uint64_t digest) { return static_cast<std::int64_t>(digest); }

namespace detail {
PyObject* forward_call(PyObject* target, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames);
PyMethodDef* new_method_def(const char* name, PyCFunctionFastWithKeywords fn, const char* doc);

/// One forwarding function per distinct callable type F (every call site passes its own lambda).
template <class F>
struct Forwarder {
    static inline PyObject* target = nullptr;
    static PyObject* call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        return forward_call(target, self, args, nargs, kwnames);
    }
};
}  // namespace detail

/// Defines an instance method as a real method descriptor whose doc is "name($self, ...)\n--\n\ntext",
/// so that __doc__, __text_signature__ and inspect.signature behave like those of built-in methods.
template <class Cls, class F, class... Extra>
void def_method(Cls& cls, const char* name, F&& f, const char* doc, const Extra&... extra) {
    using Fn = std::decay_t<F>;
    static_assert(std::is_class_v<Fn>, "pass a lambda: each method needs its own forwarding function");
    if (detail::Forwarder<Fn>::target != nullptr) throw std::logic_error("method lambda reused");
    py::cpp_function impl(std::forward<F>(f), py::name(name), py::is_method(cls), extra...);
    detail::Forwarder<Fn>::target = impl.release().ptr();
    PyMethodDef* def = detail::new_method_def(name, &detail::Forwarder<Fn>::call, doc);
    PyObject* descr = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(cls.ptr()), def);
    if (descr == nullptr) throw py::error_already_set();
    py::setattr(cls, name, py::reinterpret_steal<py::object>(descr));
}

/// Defines a static method the same way ("name(args)\n--\n\ntext").
template <class Cls, class F, class... Extra>
void def_static_method(Cls& cls, const char* name, F&& f, const char* doc, const Extra&... extra) {
    using Fn = std::decay_t<F>;
    static_assert(std::is_class_v<Fn>, "pass a lambda: each method needs its own forwarding function");
    if (detail::Forwarder<Fn>::target != nullptr) throw std::logic_error("method lambda reused");
    py::cpp_function impl(std::forward<F>(f), py::name(name), extra...);
    detail::Forwarder<Fn>::target = impl.release().ptr();
    PyMethodDef* def = detail::new_method_def(name, &detail::Forwarder<Fn>::call, doc);
    py::object fn = py::reinterpret_steal<py::object>(PyCFunction_NewEx(def, nullptr, nullptr));
    if (!fn) throw py::error_already_set();
    py::object sm = py::reinterpret_steal<py::object>(PyStaticMethod_New(fn.ptr()));
    if (!sm) throw py::error_already_set();
    py::setattr(cls, name, sm);
}

/// Makes a class impossible to instantiate from Python (no __init__, no __new__).
void forbid_construction(py::handle cls);

/// Publishes the class `name` of the module: sets its __module__ to "eqvora" and appends its name to the
/// module's __all__ (created on the first call).
void export_class(py::module_& m, const char* name);

/// Makes a finished class immutable. An immutable type refuses `obj.__class__ = Other`, which would hand one
/// class's methods another class's native value (all bound classes share one instance layout).
void seal_class(py::handle cls);

/// A permutation argument: a sequence of integers, each checked as a permutation value.
Permutation permutation_from(const std::vector<U32>& values);
py::tuple permutation_to_tuple(Permutation p);

/// Flushes the interpreter's sys.stdout so that lines the core writes to the process's stdout come after
/// everything Python printed before the call.
void flush_python_stdout();

/// Reads a Python object as a sequence of floats (lists, tuples, NumPy arrays; a str is refused).
std::vector<double> float_sequence(py::handle obj, const char* what);

/// One size or count in a debug form.
struct Count {
    const char* name;
    std::size_t value;
};
/// The debug form of a class without a text form of its own: "<eqvora.HEAD name=value ...>", for example
/// "<eqvora.Evaluator nqubits=3>".
std::string debug_form(std::string_view head, std::initializer_list<Count> counts);

/// Raises TypeError for `self`, an object of a bound class whose native value was never made.
[[noreturn]] void refuse_uninitialized(py::handle self);

}  // namespace eqvora::py_binding

namespace pybind11::detail {

template <class T>
struct type_caster<eqvora::py_binding::Unsigned<T>> {
    PYBIND11_TYPE_CASTER(eqvora::py_binding::Unsigned<T>, const_name("int"));
    bool load(handle src, bool) {
        if (!src || !PyLong_Check(src.ptr())) return false;
        int overflow = 0;
        const long long as_signed = PyLong_AsLongLongAndOverflow(src.ptr(), &overflow);
        if (as_signed == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        if (overflow < 0 || (overflow == 0 && as_signed < 0)) throw std::overflow_error("integer must not be negative");
        unsigned long long v;
        if (overflow > 0) {
            v = PyLong_AsUnsignedLongLong(src.ptr());
            if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
                PyErr_Clear();
                throw std::overflow_error("integer too large");
            }
        } else {
            v = static_cast<unsigned long long>(as_signed);
        }
        if (v > std::numeric_limits<T>::max()) {
            throw std::overflow_error("integer out of range 0.." + std::to_string(std::numeric_limits<T>::max()));
        }
        value.value = static_cast<T>(v);
        return true;
    }
    static handle cast(eqvora::py_binding::Unsigned<T> src, return_value_policy, handle) {
        return PyLong_FromUnsignedLongLong(src.value);
    }
};

template <>
struct type_caster<eqvora::py_binding::I64> {
    PYBIND11_TYPE_CASTER(eqvora::py_binding::I64, const_name("int"));
    bool load(handle src, bool) {
        if (!src || !PyLong_Check(src.ptr())) return false;
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(src.ptr(), &overflow);
        if (overflow != 0) throw std::overflow_error("integer out of the signed 64-bit range");
        if (v == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        value.value = v;
        return true;
    }
    static handle cast(eqvora::py_binding::I64 src, return_value_policy, handle) {
        return PyLong_FromLongLong(src.value);
    }
};

/// The caster of every bound class. `Cls.__new__(Cls)` makes an object without a native value; pybind11
/// would hand its methods freshly allocated, unconstructed memory. This caster refuses such an object,
/// as receiver or as argument, with TypeError instead (`__init__` itself does not load through it).
template <class T>
class initialized_caster : public type_caster_base<T> {
   public:
    bool load(handle src, bool convert) { return this->template load_impl<initialized_caster>(src, convert); }
    void load_value(value_and_holder&& v_h) {
        if (v_h.value_ptr() == nullptr) {
            eqvora::py_binding::refuse_uninitialized(reinterpret_cast<PyObject*>(v_h.inst));
        }
        type_caster_base<T>::load_value(std::move(v_h));
    }
};

template <>
class type_caster<eqvora::Argument> : public initialized_caster<eqvora::Argument> {};
template <>
class type_caster<eqvora::Instruction> : public initialized_caster<eqvora::Instruction> {};
template <>
class type_caster<eqvora::Gate16> : public initialized_caster<eqvora::Gate16> {};
template <>
class type_caster<eqvora::Instr> : public initialized_caster<eqvora::Instr> {};
template <>
class type_caster<eqvora::StateVec> : public initialized_caster<eqvora::StateVec> {};
template <>
class type_caster<eqvora::ECC> : public initialized_caster<eqvora::ECC> {};
template <>
class type_caster<eqvora::ECCs> : public initialized_caster<eqvora::ECCs> {};
template <>
class type_caster<eqvora::RawECCs> : public initialized_caster<eqvora::RawECCs> {};
template <>
class type_caster<eqvora::Evaluator> : public initialized_caster<eqvora::Evaluator> {};
template <>
class type_caster<eqvora::Circ> : public initialized_caster<eqvora::Circ> {};
template <>
class type_caster<eqvora::IdentityCirc> : public initialized_caster<eqvora::IdentityCirc> {};
template <>
class type_caster<eqvora::py_binding::ProverObject>
    : public initialized_caster<eqvora::py_binding::ProverObject> {};
template <>
class type_caster<eqvora::Proof> : public initialized_caster<eqvora::Proof> {};

}  // namespace pybind11::detail
