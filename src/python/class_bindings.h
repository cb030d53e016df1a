#pragma once
/// Registration functions of the binding files, called by the module entry in class order.

#include <pybind11/pybind11.h>

namespace eqvora::py_binding {

void bind_argument(pybind11::module_& m);
void bind_instruction(pybind11::module_& m);
void bind_gate(pybind11::module_& m);
void bind_instr(pybind11::module_& m);
void bind_state_vec(pybind11::module_& m);
void bind_ecc(pybind11::module_& m);
void bind_eccs(pybind11::module_& m);
void bind_raw_eccs(pybind11::module_& m);
void bind_evaluator(pybind11::module_& m);
void bind_circ(pybind11::module_& m);
void bind_identity_circ(pybind11::module_& m);
void bind_identity_prover(pybind11::module_& m);
void bind_proof(pybind11::module_& m);
/// The private submodule of eqvora.distributed, after the classes.
void bind_distributed(pybind11::module_& m);
/// The private submodule of eqvora.optimize.
void bind_optimize(pybind11::module_& m);

}  // namespace eqvora::py_binding
