// The randomized semantic check of identity circuits: the first half of the ring applied forward must give
// the same state as the inverse of the second half applied to the permuted start state.

#include <cmath>
#include <cstdint>
#include <limits>

#include "identity/identity_circ.h"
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

}  // namespace

bool IdentityCirc::check() const {
    const std::span<const Instr> instrs = circ_.instrs();
    const std::size_t half = instrs.size() / 2;
    Rng rng = Rng::from_os();
    const StateVec start = StateVec::random(nqubits(), rng);

    StateVec forward = start;
    for (std::size_t i = 0; i < half; ++i) apply(forward, instrs[i]);
    forward.normalize();

    StateVec backward = start;
    backward.permute(circ_.perm().inverse());
    for (std::size_t i = instrs.size(); i-- > half;) {
        apply(backward, Instr{adjoint_gate(instrs[i].gate), instrs[i].q0, instrs[i].q1});
    }
    backward.normalize();

    const std::size_t len = std::min(forward.len(), backward.len());
    if (!coarsely_equal(forward.re(), backward.re(), len) ||
        !coarsely_equal(forward.im(), backward.im(), len)) {
        EQ_FAIL("IdentityCirc: circuit is not identity " + forward.display() + " " + backward.display() +
                " " + display());
    }
    return true;
}

}  // namespace eqvora
