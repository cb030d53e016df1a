#include "identity/same_unitary.h"

#include <algorithm>

#include "identity/instr_ops.h"
#include "state/kernels.h"
#include "state/state_vec.h"
#include "util/rng.h"

namespace eqvora {

namespace {

constexpr int RANDOM_STATES = 2;

/// The qubits a circuit needs: those of its permutation and any its instructions touch beyond them.
std::uint32_t width(const Circ& c) {
    return std::max(c.nqubits(), static_cast<std::uint32_t>(max_used_qubit(c.instrs()) + 1));
}

StateVec applied(const Circ& c, StateVec state) {
    for (Instr instr : c.instrs_with_swaps()) apply(state, instr);
    return state;
}

}  // namespace

bool same_unitary(const Circ& a, const Circ& b, Rng& rng) {
    const std::uint32_t n = std::max(width(a), width(b));
    for (int trial = 0; trial < RANDOM_STATES; ++trial) {
        const StateVec start = StateVec::random(n, rng);
        if (overlap_modulus(applied(a, start), applied(b, start)) < 1.0 - SAME_STATE_TOLERANCE) return false;
    }
    return true;
}

}  // namespace eqvora
