/*
 * Provides the native helpers behind the binding layer. forward_call and new_method_def carry the
 * method descriptors that def_method and def_static_method build: the descriptor's fast-call entry
 * forwards to the pybind11 function. The other helpers adjust finished types, convert argument
 * lists and permutations, read float sequences, and build debug text.
 */
#include "python/binding_tools.h"

#include <memory>

#include "search/certification.h"

namespace eqvora::py_binding {

std::vector<std::uint32_t> widen(const std::vector<U8>& values) {
    std::vector<std::uint32_t> out;
    out.reserve(values.size());
    for (U8 v : values) out.push_back(v.value);
    return out;
}

py::tuple certification_tuple(const Certification& certification) {
    return py::make_tuple(certification.certified, certification.refuted, certification.not_certifiable);
}

namespace detail {

PyObject* forward_call(PyObject* target, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
    // In vectorcall, the values of the keywords named in kwnames follow the positional ones in
    // args, so total counts both kinds.
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    const Py_ssize_t total = nargs + nkw;
    // A static method is created without a self, so its arguments pass on unchanged.
    if (self == nullptr) return PyObject_Vectorcall(target, args, static_cast<size_t>(nargs), kwnames);
    // Prepend the receiver: the bound pybind11 function takes it as its first positional argument.
    PyObject* small[16];
    std::unique_ptr<PyObject*[]> large;
    PyObject** buffer = small;
    // Up to 15 arguments fit the stack buffer once the receiver is added. For example, 3
    // positional and 2 keyword arguments need 6 slots, while 16 arguments go to the heap.
    if (total + 1 > 16) {
        large.reset(new PyObject*[static_cast<std::size_t>(total + 1)]);
        buffer = large.get();
    }
    buffer[0] = self;
    for (Py_ssize_t k = 0; k < total; ++k) buffer[k + 1] = args[k];
    // Only the positional count grows by one; the keyword values stay at the end, as kwnames
    // expects.
    return PyObject_Vectorcall(target, buffer, static_cast<size_t>(nargs + 1), kwnames);
}

PyMethodDef* new_method_def(const char* name, PyCFunctionFastWithKeywords fn, const char* doc) {
    // Method definitions must outlive the type; types live for the whole process.
    auto* def = new PyMethodDef{};
    def->ml_name = name;
    // The flags tell CPython the real fast-call-with-keywords signature behind the generic
    // function pointer type.
    def->ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
    def->ml_flags = METH_FASTCALL | METH_KEYWORDS;
    def->ml_doc = doc;
    return def;
}

}  // namespace detail

void forbid_construction(py::handle cls) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    // With no tp_new, calling the type raises TypeError. PyType_Modified makes CPython drop cached
    // lookups on the changed type.
    type->tp_new = nullptr;
    PyType_Modified(type);
}

void export_class(py::module_& m, const char* name) {
    m.attr(name).attr("__module__") = "eqvora";
    // __all__ is created on the first export, and later calls append to the same list.
    if (!py::hasattr(m, "__all__")) m.attr("__all__") = py::list();
    m.attr("__all__").cast<py::list>().append(name);
}

void seal_class(py::handle cls) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    type->tp_flags |= Py_TPFLAGS_IMMUTABLETYPE;
    PyType_Modified(type);
}

Permutation permutation_from(const std::vector<U32>& values) {
    std::vector<std::uint32_t> raw;
    raw.reserve(values.size());
    for (U32 v : values) raw.push_back(v.value);
    return Permutation::from_values(raw);
}

py::tuple permutation_to_tuple(Permutation p) {
    py::tuple t(p.len());
    for (std::uint32_t i = 0; i < p.len(); ++i) t[i] = py::int_(p[i]);
    return t;
}

void flush_python_stdout() {
    py::object out = py::module_::import("sys").attr("stdout");
    // sys.stdout can be None, for example with no console, so the flush is skipped then.
    if (!out.is_none()) out.attr("flush")();
}

std::vector<double> float_sequence(py::handle obj, const char* what) {
    // str and bytes pass PySequence_Check, so they are refused explicitly.
    if (py::isinstance<py::str>(obj) || py::isinstance<py::bytes>(obj) || !PySequence_Check(obj.ptr())) {
        throw py::type_error(std::string("'") + what + "' must be a sequence of floats");
    }
    py::sequence seq = py::reinterpret_borrow<py::sequence>(obj);
    std::vector<double> out;
    out.reserve(seq.size());
    // Own each item: a sequence such as a NumPy array creates its items on access, so a borrowed handle
    // would dangle once the accessor is gone.
    for (py::object item : seq) {
        // -1.0 is also a valid float, so only PyErr_Occurred tells a failed conversion apart.
        const double v = PyFloat_AsDouble(item.ptr());
        if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        out.push_back(v);
    }
    return out;
}

std::string debug_form(std::string_view head, std::initializer_list<Count> counts) {
    std::string text = "<eqvora.";
    text += head;
    for (const Count& count : counts) {
        // Each count adds a space and name=value. With no counts, the text is just the head in
        // angle brackets.
        text += std::string(" ") + count.name + "=" + std::to_string(count.value);
    }
    return text + ">";
}

void refuse_uninitialized(py::handle self) {
    // The name is taken from the object's actual type, so a subclass is named as itself.
    const std::string name = py::str(py::type::handle_of(self).attr("__name__"));
    throw py::type_error(name + " object is not initialized: it was made by __new__ without __init__");
}

}  // namespace eqvora::py_binding
