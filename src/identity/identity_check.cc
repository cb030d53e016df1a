// The randomized semantic check of identity circuits: the first half of the ring applied forward must give
// the same state as the inverse of the second half applied to the permuted start state.

#include <cmath>
#include <cstdint>
#include <limits>

#include "identity/identity_circ.h"
#include "identity/instr_ops.h"
#include "state/kernels.h"
#include "state/state_vec.h"
#include "util/failure.h"
#include "util/rng.h"

namespace eqvora {

namespace {

/// 256·x truncated toward zero, saturated to the signed 64-bit range, NaN as 0: a deliberately coarse
/// comparison, since the two halves accumulate rounding differently.
std::int64_t coarse(double x) {
    const double scaled = 256.0 * x;
    if (std::isnan(scaled)) return 0;
    if (scaled >= 0x1.0p63) return std::numeric_limits<std::int64_t>::max();
    if (scaled < -0x1.0p63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(scaled);
}

bool coarsely_equal(const double* a, const double* b, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        if (coarse(a[i]) != coarse(b[i])) return false;
    }
    return true;
}

/// The two states check compares, from one start state.
struct Halves {
    StateVec forward, backward;
};

Halves halves(const Circ& circ, const StateVec& start) {
    const std::span<const Instr> instrs = circ.instrs();
    const std::size_t half = instrs.size() / 2;
    Halves h{start, start};
    for (std::size_t i = 0; i < half; ++i) apply(h.forward, instrs[i]);
    h.forward.normalize();

    h.backward.permute(circ.perm().inverse());
    for (std::size_t i = instrs.size(); i-- > half;) {
        apply(h.backward, Instr{adjoint_gate(instrs[i].gate), instrs[i].q0, instrs[i].q1});
    }
    h.backward.normalize();
    return h;
}

bool agree(const Halves& h) {
    const std::size_t len = std::min(h.forward.len(), h.backward.len());
    return coarsely_equal(h.forward.re(), h.backward.re(), len) &&
           coarsely_equal(h.forward.im(), h.backward.im(), len);
}

}  // namespace

bool IdentityCirc::check() const {
    Rng rng = Rng::from_os();
    const Halves h = halves(circ_, StateVec::random(nqubits(), rng));
    if (!agree(h)) {
        EQ_FAIL("IdentityCirc: circuit is not identity " + h.forward.display() + " " + h.backward.display() +
                " " + display());
    }
    return true;
}

bool IdentityCirc::is_identity(Rng& rng) const {
    if (max_used_qubit(circ_.instrs()) >= static_cast<int>(nqubits())) return false;
    return agree(halves(circ_, StateVec::random(nqubits(), rng)));
}

void require_identity(const IdentityCirc& identity, const std::string& what) {
    Rng rng = Rng::from_os();
    if (!identity.is_identity(rng)) throw ValueError(what + identity.display() + " is not an identity");
}

}  // namespace eqvora
