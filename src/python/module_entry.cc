// The extension module's entry point: creates the module and registers the classes in their fixed order.

#include <pybind11/pybind11.h>

#include <cstdio>

#include "python/binding_tools.h"
#include "python/class_bindings.h"
#include "util/failure.h"
#include "util/interrupt.h"

namespace py = pybind11;

namespace {

PyObject* internal_failure_type() {
    static PyObject* TYPE = PyErr_NewExceptionWithDoc(
        "eqvora.InternalFailure",
        "Raised when a check inside the native core fails. Derives from BaseException so that an "
        "ordinary `except Exception` does not swallow it.",
        PyExc_BaseException, nullptr);
    return TYPE;
}

void translate_failures(std::exception_ptr p) {
    try {
        if (p) std::rethrow_exception(p);
    } catch (const eqvora::InternalFailure& e) {
        std::fprintf(stderr, "eqvora internal failure at %s:%d: %s\n", e.file(), e.line(), e.message().c_str());
        std::fflush(stderr);
        PyErr_SetString(internal_failure_type(), e.message().c_str());
    } catch (const eqvora::ValueError& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const eqvora::IOError& e) {
        PyErr_SetString(PyExc_OSError, e.what());
    } catch (const eqvora::Interrupted&) {
        // The checker left the interpreter's error (KeyboardInterrupt) set; raise it as it is.
        if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    }
}

/// Runs the interpreter's signal handlers; true when one of them raised (Ctrl-C raises KeyboardInterrupt).
bool python_signal_pending() { return PyErr_CheckSignals() != 0; }

}  // namespace

PYBIND11_MODULE(eqvora, m) {
    py::options options;
    options.disable_function_signatures();
    m.doc() =
        "Entry point of the eqvora extension module. It registers the native classes, which are "
        "re-exported and wrapped by python/eqvora/__init__.";
    py::register_local_exception_translator(&translate_failures);
    eqvora::set_interrupt_checker(&python_signal_pending);
    m.attr("_InternalFailure") = py::handle(internal_failure_type());

    using namespace eqvora::py_binding;
    bind_argument(m);
    bind_instruction(m);
    bind_gate(m);
    bind_instr(m);
    bind_state_vec(m);
    bind_ecc(m);
    bind_eccs(m);
    bind_raw_eccs(m);
    bind_evaluator(m);
    bind_circ(m);
    bind_identity_circ(m);
    bind_identity_prover(m);
    bind_proof(m);
    bind_distributed(m);
    bind_optimize(m);
    // The package adds its pure-Python methods (drawings, conversions) to the classes first, then seals them.
    m.def(
        "_seal_classes",
        [m]() {
            for (py::handle name : m.attr("__all__")) seal_class(m.attr(name));
        },
        "_seal_classes()\n--\n\nMakes the module's classes immutable; called once by the package.");
}
