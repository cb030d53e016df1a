/*
 * Builds Φ_N by exact division of integer polynomials, and from it the cofactor (x^M + 1)/Φ_N.
 * with_orders picks N as an lcm seeded with 8, and the constructor derives the width and cofactor.
 * multiply_add accumulates negacyclic products into 128-bit sums, and is_zero multiplies an
 * element by the cofactor modulo x^M + 1, with overflow checks that throw ValueError.
 */
#include "exact/cyclotomic.h"

#include <array>
#include <numeric>
#include <string>

#include "util/failure.h"

namespace eqvora {

namespace {

/// Integer polynomials, lowest coefficient first.
using Poly = std::vector<std::int64_t>;

/// num / den for a monic `den` that divides `num` exactly.
Poly divide_exactly(Poly num, const Poly& den) {
    // Long division from the top down: because den is monic, each quotient coefficient is num's
    // current leading coefficient, and subtracting q·den clears it. For example, (x²-1)/(x-1)
    // gives q=1 at k=1 (leaving x-1), then q=1 at k=0, so the quotient is x+1.
    const std::size_t dd = den.size() - 1;
    EQ_CHECK(den.back() == 1 && num.size() > dd, "assertion failed: monic divisor of lower degree");
    Poly quotient(num.size() - dd);
    for (std::size_t k = quotient.size(); k-- > 0;) {
        const std::int64_t q = num[k + dd];
        quotient[k] = q;
        for (std::size_t j = 0; j <= dd; ++j) num[k + j] -= q * den[j];
    }
    // A nonzero remainder means den did not divide num, and EQ_CHECK fails.
    for (std::int64_t r : num) EQ_CHECK(r == 0, "assertion failed: exact polynomial division");
    return quotient;
}

/// Φ_n: x^n - 1 divided by Φ_d for every proper divisor d of n.
Poly cyclotomic_polynomial(std::uint32_t n) {
    // Starts from x^n - 1 and removes Φ_d for each proper divisor, recursing for each one. For
    // n=4: (x⁴-1)/(x-1)/(x+1) = x²+1.
    Poly p(n + 1);
    p[0] = -1;
    p[n] = 1;
    for (std::uint32_t d = 1; d < n; ++d) {
        if (n % d == 0) p = divide_exactly(std::move(p), cyclotomic_polynomial(d));
    }
    return p;
}

[[noreturn]] void fail_wide() {
    throw ValueError("exact arithmetic: a coefficient outgrows 128 bits");
}

Wide checked_mul(Wide a, Wide b) {
    Wide r;
    if (__builtin_mul_overflow(a, b, &r)) fail_wide();
    return r;
}

Wide checked_add(Wide a, Wide b) {
    Wide r;
    if (__builtin_add_overflow(a, b, &r)) fail_wide();
    return r;
}

}  // namespace

CyclotomicRing CyclotomicRing::with_orders(std::span<const std::uint32_t> orders) {
    std::uint32_t n = 8;
    for (std::uint32_t order : orders) {
        EQ_CHECK(order >= 1, "assertion failed: order >= 1");
        // Seeding the lcm with 8 keeps N a multiple of 8; orders {3} give 24. The limit is checked
        // after every step, so n never grows past it unchecked.
        n = std::lcm(n, order);
        if (n > MAX_ORDER) {
            throw ValueError("exact arithmetic: roots of unity of order " + std::to_string(n) +
                             " exceed the largest supported order " + std::to_string(MAX_ORDER));
        }
    }
    return CyclotomicRing(n);
}

CyclotomicRing::CyclotomicRing(std::uint32_t order) : order_(order), width_(order / 2) {
    EQ_CHECK(order >= 8 && order % 8 == 0 && order <= MAX_ORDER,
             "assertion failed: the order is a multiple of 8 up to " + std::to_string(MAX_ORDER));
    // For N=8, M=4 and Φ_8 = x⁴+1, so the quotient is the constant 1 and cofactor_ stays empty.
    Poly negacyclic(width_ + 1);
    negacyclic[0] = 1;
    negacyclic[width_] = 1;
    Poly cofactor = divide_exactly(std::move(negacyclic), cyclotomic_polynomial(order));
    if (cofactor.size() > 1) cofactor_ = std::move(cofactor);
}

void CyclotomicRing::multiply_add(const std::int64_t* a, const std::int64_t* b, bool negate,
                                  Wide* acc) const {
    const std::uint32_t m = width_;
    for (std::uint32_t i = 0; i < m; ++i) {
        if (a[i] == 0) continue;
        // The sign is folded into ai once per row. The products use 128 bits, but the sums are
        // unchecked.
        const Wide ai = negate ? -Wide{a[i]} : Wide{a[i]};
        // ζ^(i+j) for j below m - i; past it, ζ^m = -1 wraps the product around with its sign changed.
        for (std::uint32_t j = 0; j < m - i; ++j) acc[i + j] += ai * b[j];
        for (std::uint32_t j = m - i; j < m; ++j) acc[i + j - m] -= ai * b[j];
    }
}

bool CyclotomicRing::is_zero(const Wide* x) const {
    const std::uint32_t m = width_;
    if (cofactor_.empty()) {
        for (std::uint32_t j = 0; j < m; ++j) {
            if (x[j] != 0) return false;
        }
        return true;
    }
    // Sized for the largest width. A term of degree s ≥ m is reduced by x^M = -1 to s - m with its
    // sign flipped.
    std::array<Wide, MAX_ORDER / 2> product{};
    for (std::uint32_t i = 0; i < m; ++i) {
        if (x[i] == 0) continue;
        for (std::uint32_t j = 0; j < cofactor_.size(); ++j) {
            const Wide term = checked_mul(x[i], cofactor_[j]);
            const std::uint32_t s = i + j;
            if (s < m) {
                product[s] = checked_add(product[s], term);
            } else {
                // Negation goes through checked_mul because negating the most negative 128-bit
                // value overflows.
                product[s - m] = checked_add(product[s - m], checked_mul(term, -1));
            }
        }
    }
    for (std::uint32_t j = 0; j < m; ++j) {
        if (product[j] != 0) return false;
    }
    return true;
}

bool CyclotomicRing::is_zero(const std::int64_t* x) const {
    if (cofactor_.empty()) {
        for (std::uint32_t j = 0; j < width_; ++j) {
            if (x[j] != 0) return false;
        }
        return true;
    }
    std::array<Wide, MAX_ORDER / 2> wide{};
    // Widens the coefficients to reuse the cofactor test, whose checks then catch any overflow.
    for (std::uint32_t j = 0; j < width_; ++j) wide[j] = x[j];
    return is_zero(wide.data());
}

}  // namespace eqvora
