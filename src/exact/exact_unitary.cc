#include "exact/exact_unitary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <type_traits>

#include "util/failure.h"

namespace eqvora {

namespace {

/// `t` with a 0 bit inserted at position p.
constexpr std::size_t insert_zero(std::size_t t, std::uint32_t p) {
    const std::size_t low = (std::size_t{1} << p) - 1;
    return ((t & ~low) << 1) | (t & low);
}

}  // namespace

ExactUnitary::ExactUnitary(const CyclotomicRing& ring, std::uint32_t nqubits)
    : ring_(ring), nqubits_(nqubits), dim_(std::size_t{1} << std::min(nqubits, MAX_QUBITS)) {
    EQ_CHECK(nqubits <= MAX_QUBITS, "assertion failed: an exact unitary has at most 8 qubits");
    coefficients_.resize(dim_ * dim_ * ring_.width());
    scratch_.resize(4 * ring_.width());
    set_identity();
}

void ExactUnitary::set_identity() {
    std::fill(coefficients_.begin(), coefficients_.end(), 0);
    for (std::size_t c = 0; c < dim_; ++c) entry_at(c * dim_ + c)[0] = 1;
    sqrt2_power_ = 0;
    bound_ = 1;
}

const std::int64_t* ExactUnitary::entry(std::size_t row, std::size_t col) const {
    EQ_CHECK_INDEX(row, dim_);
    EQ_CHECK_INDEX(col, dim_);
    return entry_at(col * dim_ + row);
}

void ExactUnitary::apply(const ExactGate& gate, Instr instr) {
    EQ_CHECK(instr.nqubits() == gate.nqubits, "assertion failed: the instruction's qubits fit its gate");
    EQ_CHECK(ring_.order() % gate.order == 0, "assertion failed: the ring holds the gate's roots of unity");
    EQ_CHECK_INDEX(instr.q0, nqubits_);
    if (gate.nqubits == 2) {
        EQ_CHECK_INDEX(instr.q1, nqubits_);
        EQ_CHECK(instr.q0 != instr.q1, UNIQUE_QUBITS_MESSAGE);
    }
    if (gate.hadamard) {
        apply_hadamard(instr.q0);
    } else {
        apply_monomial(gate, instr);
    }
}

namespace {

/// Runs `kernel` with the ring's width as a compile-time constant for the usual ring (N = 8, four
/// coefficients), where the compiler unrolls the loops over an entry's coefficients, and as 0 (read at
/// run time) for the others.
template <class Kernel>
void with_width(std::uint32_t width, const Kernel& kernel) {
    if (width == 4) {
        kernel(std::integral_constant<std::uint32_t, 4>{});
    } else {
        kernel(std::integral_constant<std::uint32_t, 0>{});
    }
}

}  // namespace

void ExactUnitary::apply_hadamard(std::uint32_t q) {
    if (bound_ > COEFFICIENT_LIMIT / 2) shrink();
    if (bound_ > COEFFICIENT_LIMIT / 2) {
        throw ValueError("exact arithmetic: the unitary's coefficients outgrow 58 bits");
    }
    const std::size_t step = std::size_t{1} << q;
    const std::size_t pairs = dim_ * dim_ / 2;
    with_width(ring_.width(), [&](auto fixed) {
        const std::uint32_t m = fixed != 0 ? fixed() : ring_.width();
        for (std::size_t t = 0; t < pairs; ++t) {
            const std::size_t i0 = insert_zero(t, q);
            std::int64_t* a = entry_at(i0);
            std::int64_t* b = entry_at(i0 + step);
            for (std::uint32_t j = 0; j < m; ++j) {
                const std::int64_t x = a[j], y = b[j];
                a[j] = x + y;
                b[j] = x - y;
            }
        }
    });
    ++sqrt2_power_;
    bound_ *= 2;
}

void ExactUnitary::apply_monomial(const ExactGate& gate, Instr instr) {
    const std::uint32_t scale = ring_.order() / gate.order;
    const std::uint32_t k = gate.nqubits;
    // The offset of local index l in a group (the first qubit its most significant bit).
    const auto offset = [&](std::uint32_t l) {
        return k == 1 ? std::size_t{l} << instr.q0
                      : (std::size_t{l >> 1} << instr.q0) | (std::size_t{l & 1} << instr.q1);
    };
    // The columns whose entries change: where each goes and the root of unity it is multiplied by.
    struct Move {
        std::size_t from, to;
        CyclotomicRing::Rotation rotation;
    };
    std::array<Move, 4> moves;
    std::uint32_t count = 0;
    for (std::uint32_t c = 0; c < (1u << k); ++c) {
        if (gate.row[c] != c || gate.phase[c] != 0) {
            moves[count++] = Move{offset(c), offset(gate.row[c]), ring_.rotation(gate.phase[c] * scale)};
        }
    }
    const std::uint32_t lo = k == 1 ? instr.q0 : std::min(instr.q0, instr.q1);
    const std::uint32_t hi = k == 1 ? instr.q0 : std::max(instr.q0, instr.q1);
    const std::size_t groups = dim_ * dim_ >> k;
    std::int64_t* scratch = scratch_.data();
    with_width(ring_.width(), [&](auto fixed) {
        const std::uint32_t m = fixed != 0 ? fixed() : ring_.width();
        for (std::size_t t = 0; t < groups; ++t) {
            const std::size_t base = k == 1 ? insert_zero(t, lo) : insert_zero(insert_zero(t, lo), hi);
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::int64_t* from = entry_at(base + moves[i].from);
                for (std::uint32_t j = 0; j < m; ++j) scratch[i * m + j] = from[j];
            }
            for (std::uint32_t i = 0; i < count; ++i) {
                ring_.rotate<fixed()>(scratch + i * m, moves[i].rotation, entry_at(base + moves[i].to));
            }
        }
    });
}

void ExactUnitary::shrink() {
    const auto all_even = [&] {
        return std::all_of(coefficients_.begin(), coefficients_.end(),
                           [](std::int64_t x) { return x % 2 == 0; });
    };
    while (sqrt2_power_ >= 2 && all_even()) {
        for (std::int64_t& x : coefficients_) x /= 2;
        sqrt2_power_ -= 2;
    }
    bound_ = std::max<std::int64_t>(1, largest_coefficient());
}

std::int64_t ExactUnitary::largest_coefficient() const {
    std::int64_t largest = 0;
    for (std::int64_t x : coefficients_) largest = std::max(largest, x < 0 ? -x : x);
    return largest;
}

std::complex<double> ExactUnitary::value(std::size_t row, std::size_t col) const {
    const std::int64_t* coefficients = entry(row, col);
    std::complex<double> sum = 0;
    for (std::uint32_t j = 0; j < ring_.width(); ++j) {
        const double angle = 2 * std::numbers::pi * j / ring_.order();
        sum += static_cast<double>(coefficients[j]) * std::polar(1.0, angle);
    }
    return sum / std::pow(std::numbers::sqrt2, sqrt2_power_);
}

namespace {

/// The largest power of √2 the quick comparison scales by: 2^60 times a coefficient stays within 127 bits.
constexpr std::uint32_t QUICK_SCALE_LIMIT = 120;

/// out = √2^d · y, for d up to QUICK_SCALE_LIMIT; √2 = ζ_8 + ζ_8⁻¹ = ζ^(N/8) + ζ^(7N/8).
void scale_by_sqrt2_power(const CyclotomicRing& ring, const std::int64_t* y, std::uint32_t d, Wide* out) {
    const std::uint32_t m = ring.width();
    const Wide factor = Wide{1} << (d / 2);
    if (d % 2 == 0) {
        for (std::uint32_t j = 0; j < m; ++j) out[j] = factor * y[j];
        return;
    }
    std::array<std::int64_t, CyclotomicRing::MAX_ORDER / 2> up, down;
    ring.rotate(y, ring.order() / 8, up.data());
    ring.rotate(y, 7 * ring.order() / 8, down.data());
    // Coefficients below 2^58 keep these sums within 64 bits.
    for (std::uint32_t j = 0; j < m; ++j) out[j] = factor * (up[j] + down[j]);
}

bool equal_coefficients(const Wide* wide, const std::int64_t* x, std::uint32_t m) {
    for (std::uint32_t j = 0; j < m; ++j) {
        if (wide[j] != x[j]) return false;
    }
    return true;
}

}  // namespace

/// The usual case of two equal circuits: x = ζ^j · √2^d · y coefficient by coefficient for one power j,
/// where d is the difference of their powers of √2. True when that holds; false when it does not, which
/// leaves the question to the cross-multiplication (a phase that is no root of unity, or coefficient lists
/// that differ and stand for one element).
bool ExactUnitary::same_by_root_of_unity(const ExactUnitary& x, const ExactUnitary& y, std::size_t pivot) {
    const CyclotomicRing& ring = x.ring_;
    const std::uint32_t m = ring.width();
    const std::uint32_t d = x.sqrt2_power_ - y.sqrt2_power_;
    if (d > QUICK_SCALE_LIMIT) return false;
    std::array<Wide, CyclotomicRing::MAX_ORDER / 2> scaled, rotated;
    scale_by_sqrt2_power(ring, y.entry_at(pivot), d, scaled.data());
    std::optional<std::uint32_t> power;
    for (std::uint32_t j = 0; j < ring.order() && !power; ++j) {
        ring.rotate(scaled.data(), j, rotated.data());
        if (equal_coefficients(rotated.data(), x.entry_at(pivot), m)) power = j;
    }
    if (!power) return false;
    const std::size_t entries = x.dim_ * x.dim_;
    const CyclotomicRing::Rotation rotation = ring.rotation(*power);
    if (d == 0) {
        // Over the same power of √2 (the usual case), in 64 bits.
        std::array<std::int64_t, CyclotomicRing::MAX_ORDER / 2> turned;
        for (std::size_t e = 0; e < entries; ++e) {
            ring.rotate(y.entry_at(e), rotation, turned.data());
            if (!std::equal(turned.data(), turned.data() + m, x.entry_at(e))) return false;
        }
        return true;
    }
    for (std::size_t e = 0; e < entries; ++e) {
        scale_by_sqrt2_power(ring, y.entry_at(e), d, scaled.data());
        ring.rotate(scaled.data(), rotation, rotated.data());
        if (!equal_coefficients(rotated.data(), x.entry_at(e), m)) return false;
    }
    return true;
}

bool same_up_to_phase(const ExactUnitary& a, const ExactUnitary& b) {
    EQ_CHECK(a.ring_ == b.ring_ && a.nqubits_ == b.nqubits_,
             "assertion failed: unitaries of one ring and size");
    const CyclotomicRing& ring = a.ring_;
    const std::uint32_t m = ring.width();
    const std::size_t entries = a.dim_ * a.dim_;
    std::size_t pivot = 0;
    while (pivot < entries && ring.is_zero(a.entry_at(pivot))) ++pivot;
    // A unitary has a nonzero entry in every column: no pivot only for a broken matrix.
    EQ_CHECK(pivot < entries, "assertion failed: a unitary has a nonzero entry");
    const std::int64_t* ap = a.entry_at(pivot);
    const std::int64_t* bp = b.entry_at(pivot);
    if (ring.is_zero(bp)) return false;
    const bool quick = a.sqrt2_power_ >= b.sqrt2_power_ ? ExactUnitary::same_by_root_of_unity(a, b, pivot)
                                                         : ExactUnitary::same_by_root_of_unity(b, a, pivot);
    if (quick) return true;
    std::array<Wide, CyclotomicRing::MAX_ORDER / 2> difference;
    for (std::size_t e = 0; e < entries; ++e) {
        const std::int64_t* ae = a.entry_at(e);
        const std::int64_t* be = b.entry_at(e);
        std::fill_n(difference.begin(), m, Wide{0});
        ring.multiply_add(ae, bp, false, difference.data());
        ring.multiply_add(be, ap, true, difference.data());
        if (!ring.is_zero(difference.data())) return false;
    }
    return true;
}

}  // namespace eqvora
