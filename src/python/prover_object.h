#pragma once
/// The native value of a Python IdentityProver: the prover and the borrows of the call using it.

#include "prover/identity_prover.h"
#include "python/borrow.h"

namespace eqvora::py_binding {

struct ProverObject {
    IdentityProver prover;
    BorrowState borrows;
};

}  // namespace eqvora::py_binding
